/*
 * Fills a store with a demo shop, a demo restaurant and their two users, and builds the sign-in
 * lines for those users. The constant tables hold the data, and seedBusinessData turns each entry
 * into one INSERT. seedDemoData decides about users and business data separately, so either can be
 * added without the other. demoSignInLines later looks up the same demoUsers list and tests the
 * given password against what is stored, so it reports what the database holds, not what this run
 * seeded.
 */
#include "demo_data.h"

#include "credentials.h"
#include "records.h"
#include "store.h"

namespace backoffice {

namespace {

// One row of the products table. Price and stock count whole packs: the 25 kg rice bag at 2250
// with stock 12 means twelve bags, which works out to 90 a kilo when sold loose.
struct DemoProduct {
    const char *name;
    const char *sku;
    double price;
    double stock;
    // Above 0 it is also the number of loose units in one pack, 25 for a 25 kg bag or 50 for a 50
    // m roll.
    double unitWeight; // 0: sold by the piece only
    const char *unitType;
};

// An Indian general store. Loose goods are stocked by the bag, can, roll or
// sheet and sold by the kilo, litre, metre or square foot.
const DemoProduct kProducts[] = {
    {"Basmati Rice (25 kg bag)", "Grocery", 2250, 12, 25, "bag"},
    {"Sona Masoori Rice (25 kg bag)", "Grocery", 1450, 18, 25, "bag"},
    {"Sugar (50 kg sack)", "Grocery", 2200, 6, 50, "sack"},
    {"Chakki Atta (10 kg bag)", "Grocery", 420, 20, 10, "bag"},
    {"Toor Dal (30 kg bag)", "Grocery", 4200, 5, 30, "bag"},
    {"Groundnut Oil (15 L can)", "Grocery", 2700, 8, 15, "can"},
    {"Sunflower Oil (5 L jar)", "Grocery", 780, 10, 5, "jar"},
    {"Iodised Salt 1 kg", "Grocery", 28, 60, 0, "packet"},
    {"Turmeric Powder 200 g", "Grocery", 62, 35, 0, "packet"},
    {"Red Chilli Powder 200 g", "Grocery", 85, 30, 0, "packet"},
    {"Garam Masala 100 g", "Grocery", 78, 25, 0, "packet"},
    {"Poha 1 kg", "Grocery", 70, 22, 0, "packet"},
    {"Besan 1 kg", "Grocery", 110, 18, 0, "packet"},
    {"Toned Milk 500 ml", "Dairy", 27, 80, 0, "packet"},
    {"Full Cream Milk 1 L", "Dairy", 68, 40, 0, "packet"},
    {"Curd 400 g", "Dairy", 40, 30, 0, "cup"},
    {"Paneer 200 g", "Dairy", 90, 0, 0, "packet"},
    {"Butter 100 g", "Dairy", 58, 24, 0, "pcs"},
    {"Cow Ghee 1 L", "Dairy", 620, 12, 0, "tin"},
    {"Cheese Slices 200 g", "Dairy", 140, 15, 0, "packet"},
    {"Aloo Bhujia 400 g", "Snacks", 105, 28, 0, "packet"},
    {"Salted Peanuts 200 g", "Snacks", 50, 40, 0, "packet"},
    {"Marie Biscuits 250 g", "Snacks", 35, 60, 0, "packet"},
    {"Potato Chips 52 g", "Snacks", 20, 90, 0, "packet"},
    {"Methi Khakhra 200 g", "Snacks", 65, 20, 0, "packet"},
    {"Rice Chakli 200 g", "Snacks", 60, 18, 0, "packet"},
    {"Assam Tea 500 g", "Beverages", 260, 25, 0, "packet"},
    {"Filter Coffee Powder 200 g", "Beverages", 180, 20, 0, "packet"},
    {"Mango Drink 1.2 L", "Beverages", 75, 30, 0, "bottle"},
    {"Cola 750 ml", "Beverages", 40, 48, 0, "bottle"},
    {"Packaged Water 1 L", "Beverages", 20, 120, 0, "bottle"},
    {"Lemon Soda 600 ml", "Beverages", 35, 36, 0, "bottle"},
    {"Nylon Rope (50 m roll)", "Household", 450, 7, 50, "roll"},
    {"Cotton Cloth (40 m roll)", "Household", 2400, 3, 40, "roll"},
    {"PVC Floor Mat (60 sq.ft sheet)", "Household", 1500, 4, 60, "sheet"},
    {"Detergent Powder 1 kg", "Household", 120, 45, 0, "packet"},
    {"Dishwash Bar 200 g", "Household", 20, 70, 0, "pcs"},
    {"Floor Cleaner 1 L", "Household", 190, 20, 0, "bottle"},
    {"Agarbatti (100 sticks)", "Household", 55, 40, 0, "box"},
    {"Safety Matches (10 pack)", "Household", 20, 50, 0, "packet"},
    {"Grass Broom", "Household", 120, 15, 0, "pcs"},
    {"Sandal Bath Soap 125 g", "Personal Care", 45, 80, 0, "pcs"},
    {"Herbal Toothpaste 150 g", "Personal Care", 98, 40, 0, "tube"},
    {"Coconut Hair Oil 300 ml", "Personal Care", 140, 30, 0, "bottle"},
    {"Shampoo 180 ml", "Personal Care", 165, 25, 0, "bottle"},
    {"Talcum Powder 300 g", "Personal Care", 150, 18, 0, "pcs"},
    {"Toothbrush (soft)", "Personal Care", 30, 60, 0, "pcs"},
};

// The balance goes through toPaise into ledger_paise; 0 is an ordinary value here, for a customer
// with nothing on the ledger.
struct DemoCustomer {
    const char *name;
    const char *mobile;
    double balance;
};

const DemoCustomer kCustomers[] = {
    {"Ramesh Kumar", "9876543210", 1250.00},
    {"Sunita Devi", "9123456780", 0},
    {"Mohammed Irfan", "9988776655", 430.50},
    {"Lakshmi Traders", "9000012345", 5600.00},
    {"Gurpreet Singh", "9812345670", 0},
};

// One row of the menu_items table. A price of 0 in small, medium, large or half means the dish has
// no such portion, and that 0 is stored as it is.
struct DemoDish {
    const char *name;
    // "Non-Veg" contains "Veg", so code that tells the two apart must look for the longer mark
    // first.
    const char *sku; // the category; "Veg" / "Non-Veg" in it marks the dish
    double price;    // the full portion
    // Either all three are set or none is. Where they are set, price equals medium, as with the
    // Margherita at 199, 349 and 499 and a price of 349; keep the two equal when changing one.
    double small, medium, large;
    double half; // 0: no half portion
    const char *unitType;
    const char *notes;
};

// Entries are positional, so the four numbers after the price are small, medium, large and half in
// that order. No dish has both sizes and a half portion.
const DemoDish kMenu[] = {
    {"Paneer Tikka", "Veg Starters", 260, 0, 0, 0, 0, "plate", "Chef's special"},
    {"Veg Spring Roll", "Veg Starters", 180, 0, 0, 0, 0, "plate", ""},
    {"Hara Bhara Kabab", "Veg Starters", 200, 0, 0, 0, 0, "plate", ""},
    {"Gobi Manchurian", "Veg Starters", 190, 0, 0, 0, 0, "plate", "Dry or gravy"},
    {"Chicken 65", "Non-Veg Starters", 280, 0, 0, 0, 160, "plate", "Spicy"},
    {"Tandoori Chicken", "Non-Veg Starters", 450, 0, 0, 0, 250, "plate", ""},
    {"Fish Amritsari", "Non-Veg Starters", 340, 0, 0, 0, 0, "plate", ""},
    {"Mutton Seekh Kabab", "Non-Veg Starters", 380, 0, 0, 0, 0, "plate", ""},
    {"Paneer Butter Masala", "Veg Main Course", 280, 0, 0, 0, 160, "plate", ""},
    {"Dal Makhani", "Veg Main Course", 240, 0, 0, 0, 140, "plate", "Slow cooked overnight"},
    {"Kadai Veg", "Veg Main Course", 230, 0, 0, 0, 0, "plate", ""},
    {"Chana Masala", "Veg Main Course", 200, 0, 0, 0, 0, "plate", ""},
    {"Palak Paneer", "Veg Main Course", 270, 0, 0, 0, 0, "plate", ""},
    {"Butter Chicken", "Non-Veg Main Course", 360, 0, 0, 0, 210, "plate", "Chef's special"},
    {"Chicken Chettinad", "Non-Veg Main Course", 340, 0, 0, 0, 0, "plate", "Spicy"},
    {"Mutton Rogan Josh", "Non-Veg Main Course", 420, 0, 0, 0, 0, "plate", ""},
    {"Goan Fish Curry", "Non-Veg Main Course", 380, 0, 0, 0, 0, "plate", ""},
    {"Egg Curry", "Non-Veg Main Course", 180, 0, 0, 0, 0, "plate", ""},
    {"Tandoori Roti", "Veg Breads", 25, 0, 0, 0, 0, "piece", ""},
    {"Butter Naan", "Veg Breads", 50, 0, 0, 0, 0, "piece", ""},
    {"Garlic Naan", "Veg Breads", 70, 0, 0, 0, 0, "piece", ""},
    {"Lachha Paratha", "Veg Breads", 60, 0, 0, 0, 0, "piece", ""},
    {"Jeera Rice", "Veg Rice", 150, 0, 0, 0, 0, "plate", ""},
    {"Veg Biryani", "Veg Rice", 240, 0, 0, 0, 140, "plate", "Served with raita"},
    {"Chicken Biryani", "Non-Veg Biryani", 320, 0, 0, 0, 190, "plate", "Served with raita"},
    {"Mutton Biryani", "Non-Veg Biryani", 420, 0, 0, 0, 240, "plate", "Served with raita"},
    {"Margherita Pizza", "Veg Pizza", 349, 199, 349, 499, 0, "pizza", ""},
    {"Paneer Tikka Pizza", "Veg Pizza", 399, 249, 399, 549, 0, "pizza", ""},
    {"Chicken Tikka Pizza", "Non-Veg Pizza", 449, 279, 449, 599, 0, "pizza", ""},
    {"Masala Chai", "Veg Beverages", 30, 0, 0, 0, 0, "cup", ""},
    {"Sweet Lassi", "Veg Beverages", 80, 0, 0, 0, 0, "glass", ""},
    {"Cold Coffee", "Veg Beverages", 120, 90, 120, 150, 0, "glass", ""},
    {"Fresh Lime Soda", "Veg Beverages", 70, 0, 0, 0, 0, "glass", "Sweet or salted"},
    {"Gulab Jamun (2 pcs)", "Veg Desserts", 80, 0, 0, 0, 0, "plate", ""},
    {"Rasmalai", "Veg Desserts", 110, 0, 0, 0, 0, "plate", ""},
    {"Kulfi", "Veg Desserts", 90, 0, 0, 0, 0, "piece", ""},
};

// The floor is plain text repeated in each entry, so tables belong to the same floor only if the
// spelling matches exactly.
struct DemoTable {
    const char *name;
    const char *floor;
};

const DemoTable kTables[] = {
    {"T1", "Ground Floor"}, {"T2", "Ground Floor"}, {"T3", "Ground Floor"},
    {"T4", "Ground Floor"}, {"T5", "Ground Floor"}, {"T6", "Ground Floor"},
    {"T7", "Ground Floor"}, {"T8", "Ground Floor"}, {"F1", "First Floor"},
    {"F2", "First Floor"},  {"F3", "First Floor"},  {"F4", "First Floor"},
    {"F5", "First Floor"},  {"F6", "First Floor"},
};

// Keys and values are both stored as text, the tax rates included. CGST and SGST are charged
// together on a sale within one state, here 2.5 + 2.5 = 5 percent, while IGST is for sales between
// states and stays 0.
const std::pair<const char *, const char *> kSettings[] = {
    {"business_name", "Kassora Demo Kitchen & Stores"},
    {"business_address", "12 MG Road, Bengaluru, Karnataka 560001"},
    {"business_gst", "29ABCDE1234F1Z5"},
    {"business_mobile", "+91 80 4000 1234"},
    {"tax_cgst", "2.5"},
    {"tax_sgst", "2.5"},
    {"tax_igst", "0"},
};

// A single row in one of the five tables is enough to answer true. A database with one saved
// setting and no products therefore gets no demo products either, and demo rows never mix with
// entered ones.
bool hasBusinessData(Store &store)
{
    // These are the tables seedBusinessData fills. A table added there belongs in this list too,
    // or its existing rows would not hold back the seeding. The name is put in with arg() because
    // SQL placeholders can stand for values but not for table names.
    for (const char *table : {"products", "customers", "menu_items", "dining_tables", "settings"}) {
        // Table names are ours, not input.
        if (store.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))).next())
            return true;
    }
    return false;
}

// Inserts without looking for existing rows, so it must run only after hasBusinessData has
// answered false. In each statement the bound values follow the order of the column list; a column
// added to one has to be added at the same place in the other.
void seedBusinessData(Store &store)
{
    // Taken once, so all demo customers get the same creation time.
    const QString now = timestampNow();
    // unitWeight is split into two columns. The rice bag with 25 is stored with allow_loose_sale 1
    // and unit_weight 25; the salt packet with 0 gets allow_loose_sale 0 and unit_weight 1, so the
    // stored weight is never zero.
    for (const DemoProduct &p : kProducts)
        store.exec(QStringLiteral("INSERT INTO products (name, sku, selling_paise, stock_quantity, "
                                  "allow_loose_sale, unit_weight, unit_type) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {QString::fromUtf8(p.name), QString::fromUtf8(p.sku), toPaise(p.price), p.stock,
                    p.unitWeight > 0 ? 1 : 0, p.unitWeight > 0 ? p.unitWeight : 1.0,
                    QString::fromUtf8(p.unitType)});
    for (const DemoCustomer &c : kCustomers)
        store.exec(QStringLiteral("INSERT INTO customers (name, mobile, ledger_paise, created_at) "
                                  "VALUES (?, ?, ?, ?)"),
                   {QString::fromUtf8(c.name), QString::fromUtf8(c.mobile), toPaise(c.balance), now});
    // For dishes, allow_loose_sale records whether a half portion exists: Chicken 65 with a half
    // price of 160 gets 1, Paneer Tikka with 0 gets 0.
    for (const DemoDish &d : kMenu)
        store.exec(QStringLiteral("INSERT INTO menu_items (name, sku, selling_paise, small_paise, "
                                  "medium_paise, large_paise, half_paise, allow_loose_sale, "
                                  "unit_type, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {QString::fromUtf8(d.name), QString::fromUtf8(d.sku), toPaise(d.price),
                    toPaise(d.small), toPaise(d.medium), toPaise(d.large), toPaise(d.half),
                    d.half > 0 ? 1 : 0, QString::fromUtf8(d.unitType), QString::fromUtf8(d.notes)});
    for (const DemoTable &t : kTables)
        store.exec(QStringLiteral("INSERT INTO dining_tables (name, floor_name) VALUES (?, ?)"),
                   {QString::fromUtf8(t.name), QString::fromUtf8(t.floor)});
    for (const auto &[key, value] : kSettings)
        store.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
                   {QString::fromUtf8(key), QString::fromUtf8(value)});
}

} // namespace

// The one list behind both seeding and the sign-in lines, so the two cannot disagree about who the
// demo users are.
const QList<DemoUser> &demoUsers()
{
    // Built on the first call and kept until the program ends, which is why returning a reference
    // is fine.
    static const QList<DemoUser> users = {
        {QStringLiteral("Aarav Sharma"), QStringLiteral("cashier@kassora.demo"),
         QStringLiteral("salesman"), 0, QStringLiteral("retail")},
        {QStringLiteral("Priya Nair"), QStringLiteral("restaurant@kassora.demo"),
         QStringLiteral("manager"), 1, QStringLiteral("restaurant")},
    };
    return users;
}

// Calling it again on a seeded database changes nothing and returns false. The checks and the
// inserts they lead to run inside the same transaction call.
bool seedDemoData(Store &store, const QString &password)
{
    bool seeded = false;
    store.transaction([&] {
        // One existing user of whatever kind keeps all the demo users out. Otherwise hashPassword
        // runs once per user, so the two records differ in salt and hash although the password is
        // the same.
        if (store.userCount() == 0) {
            for (const DemoUser &demo : demoUsers())
                store.addUser({demo.name, demo.email, demo.role, demo.restaurantMode,
                               hashPassword(password)});
            seeded = true;
        }
        // Also for a database whose users came first (made before the shop
        // existed), as long as nobody has entered business data into it.
        if (!hasBusinessData(store)) {
            seedBusinessData(store);
            seeded = true;
        }
    });
    // True also when only one of the two parts was filled, for example business data added to a
    // database that already had users.
    return seeded;
}

QStringList demoSignInLines(Store &store, const QString &password)
{
    QStringList lines;
    for (const DemoUser &demo : demoUsers()) {
        // A demo user is absent when the database had other users before seeding; such a user gets
        // no line.
        const auto record = store.findUserByEmail(demo.email);
        if (!record)
            continue;
        // Each user found costs a full key derivation. The arg() call with several arguments
        // replaces all the markers in one pass, so a password that itself contains "%3" is printed
        // unchanged.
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
