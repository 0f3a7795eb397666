// A restaurant terminal driven through its real QML from another process:
// it signs in through the sign-in screen, opens the POS tab, then answers
// one line per command read from stdin.
//   res_terminal <profile folder> <email> <password> [stored cart map]
// The API base URL comes from KASSORA_API_BASE_URL. Commands:
//   tap <objectName>     click the visible item          → "ok" | "missing"
//   qty <dish name>      the count on the dish's card     → "qty <text>"
//   cart <slot>          the slot's lines as JSON         → "cart <json>"
//   active               the active slot                  → "active <key>"
//   stats                outside changes by datagram/poll → "stats <n> <m>"
//   keys                 the slots held, '|' between      → "keys <k1|k2>"
//   new <Pickup|Delivery> a new order slot, made active   → "active <key>"
//   customer             chooses the first customer       → "customer <name>"
//   place                PLACE ORDER on the active slot   → "placed <invoice>" | "not placed"
//   quit
#include "db_helper.h"
#include "main.h"
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/res_pos_screen.h"

#include <QApplication>
#include <QCoroTask>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <iostream>
#include <string>
#include <thread>

namespace {

QQuickView *g_view = nullptr;

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

QQuickItem *item(const QString &name) { return find(g_view->contentItem(), name); }

bool waitFor(const QString &name, int ms = 20000)
{
    return QTest::qWaitFor([&] { return item(name) != nullptr; }, ms);
}

bool click(QQuickItem *target)
{
    if (!target)
        return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(g_view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(60); // never two presses close enough to read as a double click
    return true;
}

void type(const QString &field, const QString &text)
{
    click(item(field));
    for (const QChar c : text)
        QTest::keyClick(g_view, c.toLatin1());
}

ResPosScreenState *posState()
{
    return g_view->rootObject() ? g_view->rootObject()->findChild<ResPosScreenState *>("resPosState") : nullptr;
}

void reply(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

int fail(const char *why)
{
    std::cerr << "res_terminal: " << why << std::endl;
    return 3;
}

void answer(const QString &line)
{
    const QString command = line.section(' ', 0, 0);
    const QString argument = line.section(' ', 1);
    ResPosScreenState *state = posState();
    if (command == "quit") {
        QCoreApplication::quit();
    } else if (command == "tap") {
        reply(click(item(argument)) ? "ok" : "missing");
    } else if (command == "qty") {
        QQuickItem *count = find(item("dish_" + argument), "dishQuantity");
        reply("qty " + (count ? count->property("text").toString() : QString("missing")));
    } else if (!state) {
        reply("error no POS screen");
    } else if (command == "cart") {
        reply("cart " + QString::fromUtf8(json::encode(state->carts().cart(argument))));
    } else if (command == "active") {
        reply("active " + state->activeSlot());
    } else if (command == "keys") {
        reply("keys " + state->carts().keys().join('|'));
    } else if (command == "new") {
        state->createOrderSlot(argument);
        reply("active " + state->activeSlot());
    } else if (command == "customer") {
        const QVariantList found = state->searchCustomers({});
        if (!found.isEmpty())
            state->chooseCustomer(found.first().toMap().value("key").toString());
        reply("customer " + state->customerName());
    } else if (command == "place") {
        QSignalSpy receipt(state, &ResPosScreenState::showReceiptDialog);
        state->checkout({});
        const bool shown = receipt.count() > 0 || receipt.wait(30000);
        reply(shown ? "placed " + receipt.at(0).at(0).toMap().value("invoice").toString() : QString("not placed"));
    } else if (command == "stats") {
        reply(QString("stats %1 %2").arg(state->sync()->datagramChanges()).arg(state->sync()->pollChanges()));
    } else {
        reply("error unknown command");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString profile = args[1];

    ServiceRegistry services;
    services.setConnectivity(std::make_unique<FakeConnectivityMonitor>());
    services.setPrintService(std::make_unique<SystemPrintService>());
    services.setPreferences(std::make_unique<Preferences>(profile + "/config", std::make_shared<MemorySecretStore>()));
    services.setDatabase(std::make_unique<DatabaseHelper>(profile + "/data"));
    ServiceRegistry::setCurrent(&services);

    QQuickView view;
    g_view = &view;
    view.resize(1280, 800);
    kassora::appMain(&view);
    view.show();

    if (!waitFor("emailField"))
        return fail("no sign-in screen");
    QTest::qWait(300);
    type("emailField", args[2]);
    type("passwordField", args[3]);
    click(item("signInButton"));
    if (!waitFor("tablesTab"))
        return fail("not signed in to the restaurant");
    if (args.size() > 4)
        QCoro::waitFor(services.preferences()->setString("pos_master_carts", args[4]));
    // Once the sign-in screen has made way for the home screen.
    (void)QTest::qWaitFor([] {
        QQuickItem *stack = item("screenStack");
        return stack && !stack->property("busy").toBool();
    }, 5000);
    QTest::qWait(300);
    click(item("bottomTab1"));
    if (!waitFor("resPosScreen") || !QTest::qWaitFor([] { return posState() && !posState()->loading(); }, 20000))
        return fail("the POS tab did not load");
    if (!posState()->online())
        return fail("the POS tab is offline");
    QTest::qWait(300);
    reply("ready");

    std::thread reader([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line);
            QMetaObject::invokeMethod(qApp, [text] { answer(text); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    reader.detach();
    const int rc = kassora::runUntilQuit(&view); // as the program quits, SIGTERM included
    ServiceRegistry::setCurrent(nullptr);
    return rc;
}
