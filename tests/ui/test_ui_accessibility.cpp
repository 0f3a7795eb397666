/*
 * Runs the application window against a scripted HTTP server and reads it back through Qt's
 * accessibility interfaces, checking names, roles, states and actions. The terminal tests register
 * canned JSON replies, start a terminal, move from screen to screen by clicks or accessible
 * presses, and at each stop ask for a report of unnamed controls next to some exact names. The
 * report and the lookups take a fresh walk of the accessibility tree on each call, so nothing read
 * earlier is relied on after the screen changes. Order matters: the server and the base URL exist
 * before a terminal does, and replies are registered before it starts. One test uses a bare
 * QQuickView instead and exercises AccessibleShield by itself.
 */
#include "res_user/res_pos_screen.h"
#include "scripted_http_server.h"
#include "ui_helpers.h"

#include "common/accessible_shield.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickView>

namespace {

// Card numbers in the tests are positions in this array, from 0. The three products take different
// paths: a plain one in stock, one sold loose whose card opens the quantity dialog, and one with
// zero stock, which the retail test still puts in a cart to hold. Numbers come both bare and
// quoted ("50", "500"), so both forms pass through the parsing.
const QByteArray kCatalogue = R"({"success":true,"products":[
 {"id":1,"name":"Tata Salt","sku":"Grocery","selling_price":25,"stock_quantity":12},
 {"id":2,"name":"Basmati Rice","sku":"Grocery","selling_price":100,"stock_quantity":"50","allow_loose_sale":1,"unit_weight":5},
 {"id":3,"name":"Ghee","sku":"Dairy","selling_price":250,"stock_quantity":0}
],"customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"500"}]})";

// A single sale, so Home has a saleRow0 to open. The amounts agree with the catalogue: 6 of the
// item at 250 make the 1500, given as text in one place and as a number in another.
const QByteArray kHistory = R"({"success":true,"summary":{"total_sales_amount":1500,"total_sold_amount":1500,)"
                            R"("cash_collection":1500,"upi_collection":0,"card_collection":0},"sales":[{"id":42,)"
                            R"("invoice_number":"INV-2026-000042","total_amount":"1500.00","payment_method":"upi",)"
                            R"("created_at":"2026-12-15T09:05:00","items":[{"product":{"name":"Ghee"},"quantity":6,)"
                            R"("unit_mode":"unit","subtotal":1500}]}]})";

// The cash figure is text with one decimal, "1250.5", and the Cash Out screen has to show it as
// ₹1250.50. The single log entry supplies transferRow0.
const QByteArray kStats = R"({"success":true,"stats":{"cash":"1250.5","upi":0,"card":0},)"
                          R"("logs":[{"remarks":"Bank Deposit","created_at":"2026-12-15T16:20:00","amount":300}]})";

// The first dish has one price, so a tap adds it straight to the order. The second also carries
// price_small and price_large, and a tap on it opens the size dialog.
const QByteArray kResPosData = "{\"status\":true,\"data\":{\"products\":["
    "{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"VEG\",\"selling_price\":120},"
    "{\"id\":4,\"name\":\"Pizza\",\"selling_price\":250,\"price_small\":199,\"price_large\":399}],"
    "\"tables\":[{\"name\":\"T1\"}],\"customers\":[{\"id\":1,\"name\":\"Asha Verma\",\"mobile\":\"9845012345\"}],"
    "\"tax\":{\"cgst\":2.5,\"sgst\":2.5},\"live_carts\":{}}}";

// T2 is occupied with 2 dishes at 120, which is its total of 240, so a click on it has a bill to
// open. T1 is free and its cart is empty.
const QByteArray kResTables =
    "{\"status\":true,\"data\":{\"dine_in\":["
    "{\"name\":\"T1\",\"floor_name\":\"Ground Floor\",\"status\":\"available\",\"total\":0,\"cart\":[]},"
    "{\"name\":\"T2\",\"floor_name\":\"Ground Floor\",\"status\":\"occupied\",\"total\":240,\"cart\":["
    "{\"id\":1,\"name\":\"Masala Dosa\",\"price\":120,\"qty\":2,\"sent_qty\":2,\"variant\":\"base\",\"notes\":\"\"}]}],"
    "\"special\":[],\"tax\":{\"cgst\":2.5,\"sgst\":2.5}}}";

// One past sale, 2 x 120 = 240, gives the history screen a sale_0. The test follows its delete
// button as far as the passcode dialog.
const QByteArray kResHistory =
    "{\"status\":true,\"data\":{\"sales\":[{\"id\":21,\"invoice_number\":\"RES-2026-000021\","
    "\"created_at\":\"2026-12-15 13:42\",\"table_name\":\"T2\",\"total_amount\":240,\"payment_method\":\"cash\","
    "\"items\":[{\"name\":\"Masala Dosa\",\"qty\":2,\"price\":120}]}],"
    "\"aggregates\":{\"total_sales\":\"240.00\",\"cash_total\":240,\"upi_total\":0,\"card_total\":0,"
    "\"dine_in_count\":1,\"delivery_count\":0,\"pickup_count\":0,\"has_passcode\":true}}}";

// Roles of things a person presses, picks or types into.
bool interactiveRole(QAccessible::Role role)
{
    // Roles outside this list, such as StaticText or Dialog, give false. That does not excuse a
    // control by itself: unnamedControls also looks at its actions and its Tab focus.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

QStringList actionsOf(QAccessibleInterface *iface)
{
    // The action interface is null for things that cannot be acted on. An empty list lets callers
    // use contains() without a null check of their own.
    return iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
}

// "QQuickItemDelegate 'bottomTab2' in dashboardScreen < myApp, showing "Direct-Pay""
QString describe(QAccessibleInterface *iface)
{
    // An interface can be without an object, and the lines below dereference it.
    QObject *object = iface->object();
    if (!object)
        return QStringLiteral("(no object)");
    QString kind = QString::fromLatin1(object->metaObject()->className());
    // Types defined in QML get generated class names with a "_QML..." tail, which is cut off here.
    // For a plain C++ class indexOf gives -1, and left(-1) returns the whole string.
    kind = kind.left(kind.indexOf(QLatin1String("_QML")));
    QString text = QStringLiteral("%1 '%2'").arg(kind, object->objectName());
    QStringList outer;
    // Up to three named ancestors, nearest first. Unnamed ones are passed over without being
    // counted. For an object that is not a QQuickItem, such as the window, the cast gives null and
    // the loop does not run.
    for (QQuickItem *up = qobject_cast<QQuickItem *>(object); up && outer.size() < 3; up = up->parentItem())
        if (up != object && !up->objectName().isEmpty())
            outer << up->objectName();
    if (!outer.isEmpty())
        text += QLatin1String(" in ") + outer.join(QLatin1String(" < "));
    // The text on the control helps to find it on screen when it has no object name.
    if (auto *item = qobject_cast<QQuickItem *>(object))
        if (QQuickItem *shown = UiTerminal::textItem(item))
            text += QStringLiteral(", showing \"%1\"").arg(shown->property("text").toString());
    return text;
}

// Every accessible interface under `iface` that is shown, parents first.
void collect(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out)
{
    // An invisible interface ends the walk for its whole subtree, so children of a hidden parent
    // are left out whatever their own state says.
    if (!iface || iface->state().invisible)
        return;
    // Added before its children, so a caller that takes the first match in the list gets the outer
    // control before anything nested in it.
    out << iface;
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out);
}

} // namespace

// A macro and not a function, because QVERIFY2 returns from the function it is expanded in: a
// failure ends the test itself and is reported at the line of the screen concerned. It needs a
// local variable called terminal. The do/while makes it one statement.
#define ALL_NAMED(where) \
    do { \
        const QString report = unnamedReport(terminal, where); \
        QVERIFY2(report.isEmpty(), qPrintable(report)); \
    } while (false)

// Every screen and dialog, retail and restaurant, as a screen reader meets it:
// whatever can be pressed, picked, typed into or reached with Tab is named and
// has a role.
class TestUiAccessibility : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScriptedHttpServer> server;

    // The accessibility tree of the window as it is now. Qt attaches names and roles
    // to controls when assistive technology switches on, so it is switched on again
    // for controls created since.
    static QList<QAccessibleInterface *> shown(UiTerminal &terminal)
    {
        QAccessible::setActive(true);
        // The interfaces belong to Qt's own cache and must not be deleted here. They go with their
        // objects, so callers ask for a new list instead of keeping one across a screen change.
        QList<QAccessibleInterface *> all;
        // The walk starts at the window, whose object is a QWindow and not a QQuickItem. That is
        // why users of this list cast each object and test the result.
        collect(QAccessible::queryAccessibleInterface(terminal.view.get()), all);
        return all;
    }

    // What a screen reader could not tell apart: controls without a name or a role.
    // A Page is a container whose default role is PageTab; it is judged by its controls.
    static QStringList unnamedControls(UiTerminal &terminal)
    {
        QStringList problems;
        for (QAccessibleInterface *iface : shown(terminal)) {
            auto *item = qobject_cast<QQuickItem *>(iface->object());
            // A dialog (a popup's own frame included) says what it is about.
            if (iface->role() == QAccessible::Dialog && iface->text(QAccessible::Name).trimmed().isEmpty())
                problems << QStringLiteral("unnamed dialog: ") + describe(iface);
            // Placed after the dialog check, so a dialog whose object is not a QQuickItem is still
            // required to have a name.
            if (!item || item->inherits("QQuickPage"))
                continue;
            const QStringList actions = actionsOf(iface);
            // Toggling counts as well as pressing, since check-like controls may offer only the
            // toggle action.
            const bool pressable = actions.contains(QAccessibleActionInterface::pressAction())
                                || actions.contains(QAccessibleActionInterface::toggleAction());
            // Any one of the three is enough to be judged: an action, an interactive role or a Tab
            // stop. What has none of them is decoration or plain text and may stay nameless.
            if (!pressable && !interactiveRole(iface->role()) && !item->activeFocusOnTab())
                continue;
            // Qt 6.4 reads a password field's name as empty, whatever it is set to.
            if (iface->text(QAccessible::Name).trimmed().isEmpty() && !iface->state().passwordEdit)
                problems << QStringLiteral("no name: ") + describe(iface);
            // Tested apart from the name, so a control lacking both gives two lines in the report.
            // Client counts as no role because it tells a listener nothing about the control.
            if (iface->role() == QAccessible::NoRole || iface->role() == QAccessible::Client)
                problems << QStringLiteral("no role: ") + describe(iface);
        }
        // A tap target the tree does not show at all: a MouseArea under no pressable control.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            // isVisible() takes the ancestors into account, so nothing under a hidden item can be
            // visible and the subtree can be dropped.
            if (!item->isVisible())
                return;
            // The class is private to Qt Quick, so it is recognised by its name through inherits()
            // instead of a cast.
            if (item->inherits("QQuickMouseArea") && item->isEnabled()) {
                QAccessibleInterface *owner = nullptr;
                // Climbs from the area itself to the nearest item that has an accessible
                // interface. An area inside an image inside a button, for example, ends at the
                // button, whose press action covers it.
                for (QQuickItem *up = item; up && !owner; up = up->parentItem())
                    owner = QAccessible::queryAccessibleInterface(up);
                // Only that nearest owner is asked. A pressable control further up does not excuse
                // the area, because a screen reader would meet the nearer, unpressable one in its
                // place.
                if (!owner || !actionsOf(owner).contains(QAccessibleActionInterface::pressAction()))
                    problems << QStringLiteral("tap target outside the tree: MouseArea of '%1' in %2")
                                    .arg(item->parentItem() ? item->parentItem()->objectName() : QString(),
                                         owner ? describe(owner) : QStringLiteral("nothing"));
            }
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        // This second walk goes over visual items and not over the accessibility tree, since a tap
        // target absent from the tree cannot be found by walking the tree.
        walk(terminal.view->contentItem());
        return problems;
    }

    // Controls outside any popup that a screen reader still offers as usable: none
    // while a modal popup is open.
    static QStringList usableBehindPopup(UiTerminal &terminal)
    {
        QStringList usable;
        for (QAccessibleInterface *iface : shown(terminal)) {
            auto *item = qobject_cast<QQuickItem *>(iface->object());
            // A disabled control is announced as unavailable, so it does not count as usable.
            if (!item || iface->state().disabled)
                continue;
            if (!interactiveRole(iface->role()) && !actionsOf(iface).contains(QAccessibleActionInterface::pressAction()))
                continue;
            bool inPopup = false;
            for (QQuickItem *up = item; up && !inPopup; up = up->parentItem())
                inPopup = up->inherits("QQuickPopupItem");
            if (!inPopup)
                usable << describe(iface);
        }
        return usable;
    }

    // Empty when all is named, else one offender a line.
    static QString unnamedReport(UiTerminal &terminal, const QString &where)
    {
        const QStringList problems = unnamedControls(terminal);
        // The screen's name comes first, then each problem on an indented line of its own, so one
        // failure shows all the offenders of that screen together.
        return problems.isEmpty() ? QString() : where + QLatin1String(":\n  ") + problems.join(QLatin1String("\n  "));
    }

    // The shown interface that stands for the item named `objectName`: the item's own,
    // the popup's frame for a popup's content, else the first of its inner items
    // (a field's input inside its frame).
    static QAccessibleInterface *node(UiTerminal &terminal, const QString &objectName)
    {
        // Holds shown interfaces only, so a name that belongs to a hidden item leads to null
        // unless something shown is found through it.
        QHash<QObject *, QAccessibleInterface *> byObject;
        for (QAccessibleInterface *iface : shown(terminal))
            byObject.insert(iface->object(), iface);
        QQuickItem *target = terminal.item(objectName);
        // The popup's frame carries the dialog role and name, while the object name sits on its
        // content. So "quantityDialog" moves up to the frame and reads as a Dialog. When the
        // content has an interface of its own, that one is kept.
        if (target && target->parentItem() && target->parentItem()->inherits("QQuickPopupItem")
            && !byObject.contains(target))
            target = target->parentItem();
        // Breadth first, so the interface nearest to the named item wins over a deeper one. A
        // target that was not found enters the queue as null and is skipped, and the result is
        // then null.
        QList<QQuickItem *> queue{target};
        while (!queue.isEmpty()) {
            QQuickItem *next = queue.takeFirst();
            if (!next)
                continue;
            if (QAccessibleInterface *iface = byObject.value(next))
                return iface;
            queue.append(next->childItems());
        }
        return nullptr;
    }

    static QString nameOf(UiTerminal &terminal, const QString &objectName)
    {
        QAccessibleInterface *iface = node(terminal, objectName);
        // The placeholder keeps two failures apart in a comparison: a control that is not shown
        // gives this text, one that is shown without a name gives an empty string.
        return iface ? iface->text(QAccessible::Name) : QStringLiteral("(not in the tree)");
    }

    static QAccessible::Role roleOf(UiTerminal &terminal, const QString &objectName)
    {
        QAccessibleInterface *iface = node(terminal, objectName);
        // NoRole stands here both for an absent control and for one without a role.
        return iface ? iface->role() : QAccessible::NoRole;
    }

    // Names of the shown interfaces with this role.
    static QStringList namesWithRole(UiTerminal &terminal, QAccessible::Role role)
    {
        // Duplicates are kept and the order is that of the tree, so comparing with a one-entry
        // list also proves that there is just one such control.
        QStringList names;
        for (QAccessibleInterface *iface : shown(terminal))
            if (iface->role() == role)
                names << iface->text(QAccessible::Name);
        return names;
    }

    // A secret field as any accessibility client reads it: a named password
    // edit whose text, by every route, is bullets of the typed length.
    static void checkSecret(UiTerminal &terminal, const QString &objectName, const QString &typed,
                            const QString &name)
    {
        // The checks in this helper return from the helper alone. A failure marks the running test
        // as failed, but the caller goes on with its next line.
        QAccessibleInterface *iface = node(terminal, objectName);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().passwordEdit);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // U+2022 is the bullet. Typing "1357" must read as exactly four of them: the length is
        // told, the characters are not.
        const QString bullets(typed.size(), QChar(0x2022));
        QCOMPARE(iface->text(QAccessible::Value), bullets);
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), int(typed.size()));
        QCOMPARE(text->text(0, text->characterCount()), bullets);
        int start = 0, end = 0;
        // Reading by line is a third route to the text. Looking for the first three characters
        // also catches a partial leak, "s3c" for "s3cret pw".
        QVERIFY(!text->textAtOffset(0, QAccessible::LineBoundary, &start, &end).contains(typed.left(3)));
        // An editable interface would let a client insert, replace or delete text in the field.
        QVERIFY(!iface->editableTextInterface());
        for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Help})
            QVERIFY(!iface->text(t).contains(typed));
    }

    static void signedIn(UiTerminal &terminal, bool restaurant)
    {
        // The preferences are opened and written to the end before start(), so the terminal finds
        // the token when it starts and the tests go straight to the working screens without
        // signing in. waitFor runs the event loop until the coroutine is done.
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
        if (restaurant)
            QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
        terminal.start();
    }

private slots:
    void init()
    {
        // The pattern matches any message, so a single warning, a QML binding error for instance,
        // fails the test. Qt Test drops the setting after each test function, hence the call in
        // init().
        QTest::failOnWarning(QRegularExpression(".*"));
        // A new server for each test keeps scripted replies and recorded requests from reaching
        // the next one.
        server = std::make_unique<ScriptedHttpServer>();
        TestProfile::setBaseUrl(server->baseUrl());
    }
    void cleanup()
    {
        // The sync options are static and outlive a terminal, so they are put back to default
        // values for the next test. The terminal is a local of the test and is already gone when
        // the server is reset below.
        ResPosScreenState::setSyncOptions({});
        server.reset();
    }

    // A modal hides the screen behind it; a delegate its view releases while
    // the modal is open (a slot that went, by another terminal's change) is
    // skipped when the screen is shown again, and the rest comes back.
    void shieldSkipsItemsReleasedWhileCovered()
    {
        QQuickView view;
        // The pieces join into one line, so the %0A escapes supply the line breaks QML needs
        // between the import, the function and the objects.
        view.setSource(QUrl("data:text/plain,"
                            "import QtQuick%0A"
                            "Column { width: 200; height: 200; function drop() { list.remove(0) }%0A"
                            "ListModel { id: list; ListElement { name: 'T1' } ListElement { name: 'T2' } }%0A"
                            "Repeater { model: list; delegate: Rectangle { objectName: 'pill_' + name; width: 60; height: 20;"
                            " Accessible.role: Accessible.Button; Accessible.name: name } } }"));
        // The message may be built even when the check passes, and first() must not be called on
        // an empty list, hence the isEmpty() test.
        QVERIFY2(view.rootObject(), qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = qobject_cast<QQuickItem *>(view.rootObject());
        const auto pill = [&](const char *name) -> QQuickItem * {
            for (QQuickItem *child : root->childItems())
                if (child->objectName() == QLatin1String(name))
                    return child;
            return nullptr;
        };
        const auto ignored = [&](const char *name) {
            QQuickItem *item = pill(name);
            // The attached property is resolved through the item's own QML context, where the
            // Accessible type is imported. "gone" equals neither true nor false, so a missing item
            // cannot pass for either.
            return item ? QQmlProperty(item, "Accessible.ignored", qmlContext(item)).read() : QVariant("gone");
        };
        AccessibleShield shield;
        shield.cover(root, true);
        QCOMPARE(ignored("pill_T1"), QVariant(true));
        QCOMPARE(ignored("pill_T2"), QVariant(true));
        // Looked up before the row is dropped. The QPointer turns null once the item is deleted,
        // which tells a released item from a deleted one in the checks below.
        QPointer<QQuickItem> released = pill("pill_T1");
        // drop() removes row 0, which is T1, while both pills are still covered.
        QVERIFY(QMetaObject::invokeMethod(view.rootObject(), "drop"));
        QVERIFY(released); // released by its view, not yet deleted
        // The covered set still includes a living item that its view has let go, and uncovering
        // has to get past it and restore T2.
        shield.cover(root, false);
        QCOMPARE(ignored("pill_T2"), QVariant(false));
        // The deletion is deferred to the event loop, which QTRY_VERIFY keeps running until the
        // pointer is null.
        QTRY_VERIFY(!released);
    }

    void splashAndSignIn()
    {
        // The refusal comes with HTTP status 200 and is told by the body alone. Its message is the
        // text expected later in the alert.
        server->respond("POST", "login", 200, R"({"status":false,"message":"Invalid email or password"})");
        UiTerminal terminal;
        terminal.start();
        QVERIFY(terminal.waitFor("splashScreen"));
        ALL_NAMED("splash");
        // The splash gives way without a click, so its names have to be checked before this wait.
        QVERIFY(terminal.waitFor("loginScreen", 4000));
        ALL_NAMED("sign-in");
        QCOMPARE(nameOf(terminal, "signInButton"), QString("SIGN IN"));
        QCOMPARE(roleOf(terminal, "signInButton"), QAccessible::Button);

        terminal.type("emailField", "cashier@kassora.demo");
        terminal.type("passwordField", "s3cret pw");
        // Done while the text is still in the field. The nine characters, the space included, must
        // come back as nine bullets.
        checkSecret(terminal, "passwordField", "s3cret pw", "Password");
        terminal.click("signInButton");
        QVERIFY(terminal.waitFor("snackBarText"));
        // Comparing the whole list proves that the refusal is announced as an alert and that it is
        // the only one.
        QCOMPARE(namesWithRole(terminal, QAccessible::AlertMessage), QStringList{"Invalid email or password"});
    }

    void retailScreensAndDialogs()
    {
        server->respond("GET", "pos/data", 200, kCatalogue);
        server->respond("GET", "pos/sales-history", 200, kHistory);
        server->respond("GET", "pos/daily-stats", 200, kStats);
        server->respond("POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-2026-000043","new_balance":0})");
        UiTerminal terminal;
        signedIn(terminal, false);
        QVERIFY(terminal.waitFor("productCard0"));

        // The selling screen with a held cart, a cart, and the categories shown.
        terminal.click("productCard2");
        QVERIFY(terminal.waitFor("holdButton"));
        // Holding moves the current cart aside into a tile, so what is tapped next starts an empty
        // cart: two taps on the first card give 2 x 25 = ₹50.00, with nothing of the held item in
        // it.
        terminal.click("holdButton");
        QVERIFY(terminal.waitFor("heldTile0"));
        terminal.click("productCard0");
        terminal.click("productCard0");
        terminal.click("categoryAll");
        QVERIFY(terminal.waitFor("category_Dairy"));
        ALL_NAMED("POS");
        QCOMPARE(nameOf(terminal, "posDrawerButton"), QString("Open menu"));
        QCOMPARE(nameOf(terminal, "holdButton"), QString("Hold cart"));
        // The name is put together from name, price, stock and count. Stock 12 is read with one
        // decimal as "12.0", and the last part is there because two are in the cart.
        QCOMPARE(nameOf(terminal, "productCard0"), QString("Tata Salt, ₹25, 12.0 in stock, 2 in cart"));
        QCOMPARE(nameOf(terminal, "productCard2"), QString("Ghee, ₹250, out of stock"));
        QCOMPARE(roleOf(terminal, "productCard0"), QAccessible::Button);
        QVERIFY(actionsOf(node(terminal, "productCard0")).contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(nameOf(terminal, "minusButton"), QString("Remove one Tata Salt"));
        QCOMPARE(nameOf(terminal, "category_Dairy"), QString("Dairy"));
        QCOMPARE(nameOf(terminal, "bottomTab1"), QString("POS"));
        QCOMPARE(roleOf(terminal, "bottomTab1"), QAccessible::PageTab);
        QVERIFY(actionsOf(node(terminal, "bottomTab1")).contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(nameOf(terminal, "checkoutTotal"), QString("₹50.00"));
        QCOMPARE(roleOf(terminal, "checkoutTotal"), QAccessible::StaticText);

        // The press action of a card is a tap: one more salt.
        node(terminal, "productCard0")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A third one at 25 makes 75. The total is retried because the label may change only after
        // the event loop has run.
        QTRY_COMPARE(terminal.text("checkoutTotal"), QString("₹75.00"));

        terminal.click("productCard1"); // loose sale: the quantity dialog
        QTRY_VERIFY(terminal.popupOpen("quantityDialogPopup"));
        ALL_NAMED("quantity dialog");
        QCOMPARE(nameOf(terminal, "quantityDialog"), QString("Basmati Rice"));
        QCOMPARE(roleOf(terminal, "quantityDialog"), QAccessible::Dialog);
        QCOMPARE(nameOf(terminal, "quantityField"), QString("ENTER QUANTITY"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        // The popup must be gone before the next click, which is meant for the screen under it.
        QTRY_VERIFY(terminal.popupGone("quantityDialogPopup"));

        terminal.click("checkoutBar");
        QTRY_VERIFY(terminal.popupOpen("checkoutDialogPopup"));
        ALL_NAMED("checkout");
        QCOMPARE(nameOf(terminal, "checkoutDialog"), QString("CHECKOUT"));
        QCOMPARE(nameOf(terminal, "confirmSaleButton"), QString("CONFIRM SALE"));
        QCOMPARE(nameOf(terminal, "removeLine0"), QString("Remove Tata Salt"));
        QCOMPARE(nameOf(terminal, "payment_upi"), QString("UPI"));
        // Cash is the choice when the dialog opens. The state is read as well as the name, since a
        // name alone does not say which method is chosen.
        QVERIFY(node(terminal, "payment_cash")->state().checked);
        QVERIFY(!node(terminal, "payment_upi")->state().checked);
        terminal.click("customerCombo");
        QVERIFY(terminal.waitFor("customerItem0"));
        ALL_NAMED("customer list");
        // Closes the list alone. The checkout dialog stays open, and the steps below go on using
        // it up to the sale.
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);

        terminal.click("newCustomerButton");
        QTRY_VERIFY(terminal.popupOpen("newCustomerDialogPopup"));
        ALL_NAMED("new customer");
        QCOMPARE(nameOf(terminal, "newCustomerName"), QString("Customer Name"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(terminal.popupGone("newCustomerDialogPopup"));

        terminal.click("confirmSaleButton");
        QTRY_VERIFY(terminal.popupOpen("receiptDialogPopup"));
        ALL_NAMED("receipt");
        QCOMPARE(nameOf(terminal, "receiptInvoice"), QString("Inv: INV-2026-000043"));
        QCOMPARE(roleOf(terminal, "receiptInvoice"), QAccessible::StaticText);
        QCOMPARE(nameOf(terminal, "closeReceiptButton"), QString("CLOSE"));
        terminal.click("closeReceiptButton");
        QTRY_VERIFY(terminal.popupGone("receiptDialogPopup"));

        terminal.click("posDrawerButton");
        QVERIFY(terminal.waitFor("logoutEntry"));
        ALL_NAMED("drawer");
        QCOMPARE(nameOf(terminal, "drawerEntry2"), QString("Direct Pay"));
        QCOMPARE(nameOf(terminal, "logoutEntry"), QString("Logout"));
        // Without this, an empty version would let the next comparison pass while the line shows
        // no version at all.
        QVERIFY(!QCoreApplication::applicationVersion().isEmpty());
        QCOMPARE(nameOf(terminal, "aboutLine"), "About: Kassora " + QCoreApplication::applicationVersion());
        QVERIFY(actionsOf(node(terminal, "logoutEntry")).contains(QAccessibleActionInterface::pressAction()));
        terminal.click("drawerEntry0");
        QVERIFY(terminal.waitFor("saleRow0"));
        ALL_NAMED("Home");
        QCOMPARE(nameOf(terminal, "drawerButton"), QString("Open menu"));

        terminal.click("saleRow0");
        QTRY_VERIFY(terminal.popupOpen("saleReceiptDialog"));
        ALL_NAMED("sale receipt");
        QCOMPARE(nameOf(terminal, "closeSaleReceipt"), QString("Close"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        // Waits until the receipt's content no longer exists, not just until it is closed, before
        // the next tab is clicked.
        QTRY_VERIFY(!terminal.item("saleReceiptInvoice"));

        terminal.click("bottomTab2");
        QVERIFY(terminal.waitFor("paymentAmountField"));
        ALL_NAMED("Direct-Pay");
        QCOMPARE(nameOf(terminal, "paymentAmountField"), QString("AMOUNT (₹)"));
        QCOMPARE(nameOf(terminal, "confirmPaymentButton"), QString("CONFIRM PAYMENT"));

        terminal.click("bottomTab3");
        QVERIFY(terminal.waitFor("transferRow0"));
        ALL_NAMED("Cash Out");
        QCOMPARE(nameOf(terminal, "drawerCash"), QString("₹1250.50"));
        // The four tabs share the bar equally, whatever their labels.
        for (int tab = 1; tab < 4; ++tab)
            QVERIFY(qAbs(terminal.item(QString("bottomTab%1").arg(tab))->width() - terminal.item("bottomTab0")->width()) <= 1);
    }

    // A sale as a screen reader makes it: controls found by what the tree
    // says (role and name), pressed by their accessible action, the outcome read back.
    void screenReaderSale()
    {
        server->respond("GET", "pos/data", 200, kCatalogue);
        server->respond("POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-2026-000077","new_balance":0})");
        UiTerminal terminal;
        signedIn(terminal, false);
        // Matches by role and by the start of the name, so a caller may leave out the changing
        // tail. The role keeps the checkout button apart from the checkout dialog, whose names
        // both begin with CHECKOUT.
        const auto find = [&](QAccessible::Role role, const QString &namePrefix) -> QAccessibleInterface * {
            for (QAccessibleInterface *iface : shown(terminal))
                if (iface->role() == role && iface->text(QAccessible::Name).startsWith(namePrefix))
                    return iface;
            return nullptr;
        };
        const auto press = [&](QAccessible::Role role, const QString &namePrefix) {
            QAccessibleInterface *iface = nullptr;
            // The tree changes some time after a press, so the search is repeated for up to 5
            // seconds. The lambda leaves its last result in iface for the lines below.
            if (!QTest::qWaitFor([&] { return (iface = find(role, namePrefix)) != nullptr; }, 5000)) {
                // As init() makes warnings fatal, this message fails the test by itself and names
                // what was looked for.
                qWarning().noquote() << "nothing in the tree named" << namePrefix;
                return false;
            }
            if (!iface->actionInterface())
                return false;
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return true;
        };

        QVERIFY(press(QAccessible::Button, "Tata Salt, ₹25, 12.0 in stock"));
        // The longer prefix matches only after the first press has been counted, so this line also
        // checks that press.
        QVERIFY(press(QAccessible::Button, "Tata Salt, ₹25, 12.0 in stock, 1 in cart"));
        // Two of one product are one line: the button counts lines, and the amount is 2 x 25.
        QVERIFY(press(QAccessible::Button, "CHECKOUT, 1 line, ₹50.00"));
        QTRY_VERIFY(find(QAccessible::Dialog, "CHECKOUT"));
        QVERIFY(press(QAccessible::Button, "UPI"));
        QVERIFY(press(QAccessible::Button, "CONFIRM SALE"));
        QTRY_VERIFY(find(QAccessible::StaticText, "Inv: INV-2026-000077"));
        const QList<ScriptedHttpServer::Request> sales = server->requestsTo("POST", "pos/sale");
        // Confirming must send the sale exactly once.
        QCOMPARE(sales.size(), 1);
        const Json sale = Json::parse(sales.first().body.toStdString());
        QCOMPARE(sale.at("payment_method"), Json("upi"));
        // Read as a double so that 2 and 2.0 in the body are equally good.
        QCOMPARE(sale.at("cart").at(0).at("quantity").get<double>(), 2.0);
        QVERIFY(press(QAccessible::Button, "CLOSE"));
        QTRY_VERIFY(terminal.popupGone("receiptDialogPopup"));
    }

    void restaurantScreensAndDialogs()
    {
        keepLiveCartsOnLoopback();
        server->respond("GET", "res/live-tables", 200, kResTables);
        server->respond("GET", "res/pos-data", 200, kResPosData);
        server->respond("POST", "res/sync-live-cart", 200, "{\"status\":true}");
        server->respond("GET", "res/sales-history", 200, kResHistory);
        UiTerminal terminal;
        signedIn(terminal, true);
        QVERIFY(terminal.waitFor("table_T2"));
        ALL_NAMED("tables");
        terminal.click("table_T2");
        QTRY_VERIFY(terminal.popupOpen("billPopup"));
        ALL_NAMED("bill");
        terminal.click("billSwap");
        QTRY_VERIFY(terminal.popupOpen("boardSwapPopup"));
        ALL_NAMED("board swap");
        // Two popups are stacked and each Escape closes the top one. The wait between them makes
        // the second key reach the bill and not the swap popup.
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(terminal.popupGone("boardSwapPopup"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(terminal.popupGone("billPopup"));
        terminal.click("newTableButton");
        QTRY_VERIFY(terminal.popupOpen("createTablePopup"));
        ALL_NAMED("create table");
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(terminal.popupGone("createTablePopup"));

        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("dish_Masala Dosa"));
        // Sync is switched off before slot states are compared, and the dish must stand still
        // before the clicks on it begin.
        terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState")->sync()->setOnline(false);
        QVERIFY(terminal.standsStill("dish_Masala Dosa"));
        // The slot highlighted at start, and a new order made active, say they are the chosen one.
        ResPosScreenState *pos = terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState");
        // Read from the state, not assumed, so the checks below hold for whichever slot starts out
        // active.
        const QString first = pos->activeSlot();
        QVERIFY(node(terminal, "slot_" + first)->state().checked);
        terminal.click("deliveryAction");
        QTRY_COMPARE(pos->activeSlot(), QString("Delivery #1"));
        // The slot's delegate may not exist yet while this is retried, so the null test has to
        // come before the state is read.
        QTRY_VERIFY(node(terminal, "slot_Delivery #1") && node(terminal, "slot_Delivery #1")->state().checked);
        QVERIFY(node(terminal, "slot_Delivery #1")->state().selected);
        QVERIFY(!node(terminal, "slot_" + first)->state().checked);
        // Goes back to the first slot so that the dishes below are added there and not to the
        // delivery. The cart title checked later, CURRENT ORDER T1, depends on it.
        terminal.click("slot_" + first);
        QTRY_VERIFY(node(terminal, "slot_" + first)->state().checked);
        terminal.click("dish_Masala Dosa");
        QTRY_COMPARE(nameOf(terminal, "dish_Masala Dosa"), QString("Masala Dosa, ₹120, 1 in cart"));
        ALL_NAMED("restaurant POS");
        QCOMPARE(nameOf(terminal, "dishMinus"), QString("Remove one Masala Dosa"));
        QCOMPARE(nameOf(terminal, "cartButton"), QString("Cart, 1 item"));
        terminal.click("dish_Masala Dosa");
        // Pieces are counted here, not lines: twice the same dish reads as 2 items.
        QTRY_COMPARE(nameOf(terminal, "cartButton"), QString("Cart, 2 items"));
        terminal.click("dish_Pizza");
        QTRY_VERIFY(terminal.popupOpen("variantDialogPopup"));
        ALL_NAMED("variant");
        // Behind a modal popup the whole screen must be out of reach, so the list of usable
        // controls has to be empty.
        QCOMPARE(usableBehindPopup(terminal), QStringList());
        QCOMPARE(nameOf(terminal, "variantMinus"), QString("One less Pizza"));
        QCOMPARE(nameOf(terminal, "variantPlus"), QString("One more Pizza"));
        // The sizes are radio buttons, the chosen one checked.
        QCOMPARE(roleOf(terminal, "variantCard_Small"), QAccessible::RadioButton);
        QCOMPARE(roleOf(terminal, "variantCard_Large"), QAccessible::RadioButton);
        QVERIFY(node(terminal, "variantCard_Small")->state().checked);
        QVERIFY(!node(terminal, "variantCard_Large")->state().checked);
        terminal.click("variantCard_Large");
        QTRY_VERIFY(node(terminal, "variantCard_Large")->state().checked);
        QVERIFY(!node(terminal, "variantCard_Small")->state().checked);
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(terminal.popupGone("variantDialogPopup"));
        // Escape left the size dialog without adding anything, so the count is still 2. Finding
        // the name at all shows that the screen is no longer hidden.
        QCOMPARE(nameOf(terminal, "cartButton"), QString("Cart, 2 items")); // back in the tree
        terminal.click("cartButton");
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        ALL_NAMED("cart");
        QCOMPARE(nameOf(terminal, "resCartDialog"), QString("CURRENT ORDER T1"));
        // A field reports the box it is drawn in (its text is drawn scaled), inside its dialog.
        {
            QQuickItem *field = terminal.item("discountField");
            // Mapping to the scene applies the scale of the field and its ancestors, so this is
            // the size as drawn and not the item's own width and height.
            const QRectF drawn = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
            const QRect reported = node(terminal, "discountField")->rect();
            // rect() is in screen coordinates and the drawn box in window coordinates. Subtracting
            // the window's origin makes the two comparable.
            const QPoint origin = terminal.view->mapToGlobal(QPoint(0, 0));
            // One pixel either way is allowed because the drawn size is fractional and the
            // reported one is whole.
            QVERIFY2(qAbs(reported.width() - drawn.width()) <= 1 && qAbs(reported.height() - drawn.height()) <= 1,
                     qPrintable(QString("%1x%2 for %3x%4").arg(reported.width()).arg(reported.height())
                                    .arg(drawn.width()).arg(drawn.height())));
            QVERIFY(node(terminal, "resCartDialog")->rect().contains(reported));
            QCOMPARE(reported.topLeft() - origin, drawn.topLeft().toPoint());
        }
        QCOMPARE(usableBehindPopup(terminal), QStringList());
        // The payment method is one of three, and says which.
        QVERIFY(node(terminal, "pay_CASH")->state().checkable);
        QVERIFY(node(terminal, "pay_CASH")->state().checked);
        QVERIFY(!node(terminal, "pay_UPI")->state().checked);
        terminal.click("pay_UPI");
        QTRY_VERIFY(node(terminal, "pay_UPI")->state().checked);
        QVERIFY(!node(terminal, "pay_CASH")->state().checked);
        terminal.click("printBillButton");
        QTRY_VERIFY(terminal.popupOpen("resReceiptPopup"));
        ALL_NAMED("restaurant receipt");
        terminal.click("receiptClose");
        QTRY_VERIFY(terminal.popupGone("resReceiptPopup"));
        terminal.click("printerButton");
        QTRY_VERIFY(terminal.popupOpen("printerSettingsPopup"));
        ALL_NAMED("printer settings");
        terminal.click("addPrinterButton");
        QTRY_VERIFY(terminal.popupOpen("addPrinterPopup"));
        ALL_NAMED("add printer");
        // Cancel closes only the inner popup. The printer settings stay open under it until the
        // Escape below.
        terminal.click("addPrinterCancel");
        QTRY_VERIFY(terminal.popupGone("addPrinterPopup"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(terminal.popupGone("printerSettingsPopup"));

        terminal.click("bottomTab2");
        QVERIFY(terminal.waitFor("sale_0"));
        ALL_NAMED("sales history");
        terminal.click("sale_0");
        QTRY_VERIFY(terminal.popupOpen("saleDetailsPopup"));
        ALL_NAMED("sale details");
        terminal.click("detailsDelete");
        QTRY_VERIFY(terminal.popupOpen("confirmDeletePopup"));
        ALL_NAMED("confirm delete");
        // Confirming does not delete yet but leads on to the passcode. The test leaves there with
        // Escape, and no reply to a delete is scripted.
        terminal.click("confirmDeleteButton");
        QTRY_VERIFY(terminal.popupOpen("passcodePopup"));
        ALL_NAMED("passcode");
        terminal.type("passcodeField", "1357");
        checkSecret(terminal, "passcodeField", "1357", "Passcode");
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(terminal.popupGone("passcodePopup"));

        terminal.click("drawerButton");
        QVERIFY(terminal.waitFor("logoutEntry"));
        ALL_NAMED("restaurant drawer");
        // Retried until the drawer is the only dialog in the tree, so dialogs that are still
        // closing have time to leave it.
        QTRY_COMPARE(namesWithRole(terminal, QAccessible::Dialog), QStringList{"Menu"});
        // The drawer is a popup as well, so its own entries are not counted and the screen behind
        // it must offer nothing.
        QCOMPARE(usableBehindPopup(terminal), QStringList());
    }
};

// Runs the private slots as tests in the order they are declared, with init() and cleanup() around
// each. As the class is declared in a .cpp file, its moc code has to be included below it for
// Q_OBJECT to link.
QTEST_MAIN(TestUiAccessibility)
#include "test_ui_accessibility.moc"
