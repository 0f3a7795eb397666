#include "demo_data.h"

#include "credentials.h"
#include "store.h"

namespace backoffice {

const QList<DemoUser> &demoUsers()
{
    static const QList<DemoUser> users = {
        {QStringLiteral("Aarav Sharma"), QStringLiteral("cashier@kassora.demo"),
         QStringLiteral("salesman"), 0, QStringLiteral("retail")},
        {QStringLiteral("Priya Nair"), QStringLiteral("restaurant@kassora.demo"),
         QStringLiteral("manager"), 1, QStringLiteral("restaurant")},
    };
    return users;
}

bool seedDemoData(Store &store, const QString &password)
{
    bool seeded = false;
    store.transaction([&] {
        if (store.userCount() > 0)
            return;
        for (const DemoUser &demo : demoUsers())
            store.addUser({demo.name, demo.email, demo.role, demo.restaurantMode,
                           hashPassword(password)});
        seeded = true;
    });
    return seeded;
}

QStringList demoSignInLines(Store &store, const QString &password)
{
    QStringList lines;
    for (const DemoUser &demo : demoUsers()) {
        const auto record = store.findUserByEmail(demo.email);
        if (!record)
            continue;
        if (verifyPassword(password, record->password))
            lines.append(QStringLiteral("demo sign-in: %1 / %2 (%3)")
                                 .arg(demo.email, password, demo.label));
        else
            lines.append(QStringLiteral("demo sign-in: %1 (%2; password set by an earlier run)")
                                 .arg(demo.email, demo.label));
    }
    return lines;
}

} // namespace backoffice
