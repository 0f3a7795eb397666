#pragma once

#include "db_helper.h"
#include "main.h"
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/res_pos_screen.h"
#include "test_env.h"

#include <QCoroTask>
#include <functional>
#include <QQuickItem>
#include <QRawFont>
#include <QQuickView>
#include <QtTest>

// Restaurant screens made from here on send their live-cart datagrams to
// loopback's discard port, never to the machine's real interfaces.
inline void keepLiveCartsOnLoopback()
{
    LiveCartSync::Options sync;
    sync.bindAddress = QHostAddress::LocalHost;
    sync.bindPort = 0;
    sync.destination = QHostAddress::LocalHost;
    sync.destinationPort = 9; // discard
    ResPosScreenState::setSyncOptions(sync);
}

// A terminal in a test: its own profile folders and services, and a window
// showing the real QML.
struct UiTerminal {
    TestProfile profile;
    ServiceRegistry services;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<QQuickView> view;

    UiTerminal()
    {
        services.setConnectivity(std::make_unique<FakeConnectivityMonitor>());
        services.setPrintService(std::make_unique<SystemPrintService>());
        services.setPreferences(std::make_unique<Preferences>(profile.configDir(), secrets));
        services.setDatabase(std::make_unique<DatabaseHelper>(profile.dataDir()));
        ServiceRegistry::setCurrent(&services);
    }
    ~UiTerminal()
    {
        view.reset();
        ServiceRegistry::setCurrent(nullptr);
    }

    Preferences *prefs() const { return services.preferences(); }

    // Shown at once; startLikeTheProgram() leaves the showing to appMain.
    void start(QSize size = QSize(1280, 800), bool showAtOnce = true)
    {
        view = std::make_unique<QQuickView>();
        view->setTitle("Kassora");
        view->resize(size);
        if (onViewMade)
            onViewMade(view.get());
        kassora::appMain(view.get());
        if (showAtOnce)
            view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(view->rootObject() != nullptr);
    }
    void startLikeTheProgram(QSize size = QSize(1280, 800)) { start(size, false); }
    std::function<void(QQuickView *)> onViewMade;

    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name && root->isVisible())
            return root;
        const auto children = root->childItems();
        for (QQuickItem *child : children)
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }

    // Searches the whole window, popups and drawers included.
    QQuickItem *item(const QString &name) const { return find(view->contentItem(), name); }

    // Waits until the item is shown and no screen or drawer is still moving.
    bool waitFor(const QString &name, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([&] { return item(name) != nullptr && settled(); }, timeoutMs);
    }

    bool settled() const
    {
        QQuickItem *stack = find(view->contentItem(), QStringLiteral("screenStack"));
        if (stack && stack->property("busy").toBool())
            return false;
        const auto drawers = view->contentItem()->window()->findChildren<QObject *>(QStringLiteral("drawer"));
        for (QObject *drawer : drawers) {
            const qreal position = drawer->property("position").toReal();
            if (position > 0 && position < 1)
                return false;
        }
        return true;
    }

    // A popup open and done moving; gone means closed, overlay included.
    bool popupOpen(const char *name) const
    {
        QObject *popup = view->rootObject()->findChild<QObject *>(name);
        return popup && popup->property("opened").toBool();
    }
    bool popupGone(const char *name) const
    {
        QObject *popup = view->rootObject()->findChild<QObject *>(name);
        return !popup || !popup->property("visible").toBool();
    }

    // Until the item has stayed in one place for a moment: rows lay themselves
    // out after the data arrives, later on a loaded machine.
    bool standsStill(const QString &name, int timeoutMs = 5000) const
    {
        QPointF last(-1, -1);
        int still = 0;
        return QTest::qWaitFor([&] {
            QQuickItem *found = item(name);
            const QPointF at = found ? found->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
            still = found && at == last ? still + 1 : 0;
            last = at;
            QTest::qWait(50);
            return still >= 3;
        }, timeoutMs);
    }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable("no visible item " + name));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void type(const QString &name, const QString &text)
    {
        click(name);
        QTRY_VERIFY(item(name)->hasActiveFocus());
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }

    // The item that draws the text of `item`: an editable text first (a field's own
    // input, not its icon or placeholder), else the first static text, breadth first.
    static QQuickItem *textItem(QQuickItem *item)
    {
        QQuickItem *firstText = nullptr;
        QList<QQuickItem *> queue{item};
        while (!queue.isEmpty()) {
            QQuickItem *next = queue.takeFirst();
            if (!next)
                continue;
            if (next->inherits("QQuickTextInput") || next->inherits("QQuickTextEdit"))
                return next;
            if (!firstText && next->inherits("QQuickText"))
                firstText = next;
            queue.append(next->childItems());
        }
        return firstText;
    }

    // The pixel size a text item is drawn at: its font as the font engine resolves it,
    // times the scale between the text and the item that stands for it in layouts.
    static qreal drawnTextSize(QQuickItem *item)
    {
        QQuickItem *text = item ? textItem(item) : nullptr;
        if (!text)
            return -1;
        const qreal scale = (text->mapToItem(item, QPointF(0, 100)).y() - text->mapToItem(item, QPointF(0, 0)).y()) / 100;
        return QRawFont::fromFont(text->property("font").value<QFont>()).pixelSize() * scale;
    }

    QString text(const QString &name) const
    {
        QQuickItem *target = item(name);
        return target ? target->property("text").toString() : QString();
    }

    // Keys to whatever has the focus.
    void key(int key) { QTest::keyClick(view.get(), Qt::Key(key)); }
    void keys(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }

    // The item named `name` holds the keyboard focus (a field's frame: its input does).
    bool focused(const QString &name) const
    {
        QQuickItem *target = item(name);
        return target && target->hasActiveFocus();
    }

    // Presses Tab until the item named `name` has the focus, at most `maxPresses` times.
    bool tabTo(const QString &name, int maxPresses)
    {
        for (int i = 0; i < maxPresses && !focused(name); ++i)
            key(Qt::Key_Tab);
        return QTest::qWaitFor([&] { return focused(name); }, 200);
    }
};
