#pragma once

#include <QList>
#include <QString>

namespace backoffice {

class Store;

struct DemoUser {
    QString name;
    QString email;
    QString role;
    int restaurantMode = 0;
    QString label; // how the start-up banner names the till: "retail", "restaurant"
};

const QList<DemoUser> &demoUsers();

// Fills an empty database with the demo users, all with the given password,
// and the demo business: a general store's catalogue and customers, a
// restaurant's menu, tables, tax rates and profile. Users and business data
// each go only where there are none yet. Returns true when it seeded
// anything. Throws StoreError.
bool seedDemoData(Store &store, const QString &password);

// The start-up lines for the demo sign-ins. A demo user whose stored password
// is not `password` (seeded by an earlier run with another one) is listed
// without it.
QStringList demoSignInLines(Store &store, const QString &password);

} // namespace backoffice
