#include "schema.h"

namespace backoffice {

const std::vector<QStringList> &schemaSteps()
{
    static const std::vector<QStringList> steps = {
        // 1: users and their API tokens
        {
            QStringLiteral(R"(CREATE TABLE users (
                id INTEGER PRIMARY KEY,
                name TEXT NOT NULL,
                email TEXT NOT NULL UNIQUE COLLATE NOCASE,
                role TEXT NOT NULL,
                restaurant_mode INTEGER NOT NULL DEFAULT 0 CHECK (restaurant_mode IN (0, 1)),
                password_salt BLOB NOT NULL,
                password_iterations INTEGER NOT NULL,
                password_hash BLOB NOT NULL,
                created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
            ))"),
            // Only a hash of each token: a copied database signs nobody in.
            QStringLiteral(R"(CREATE TABLE api_tokens (
                id INTEGER PRIMARY KEY,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                token_hash TEXT NOT NULL UNIQUE,
                device_name TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
            ))"),
            QStringLiteral("CREATE INDEX api_tokens_user ON api_tokens(user_id)"),
        },
        // 2: the shop and the restaurant. Money is kept in whole paise so
        // that sums are exact; answers turn it back into rupees.
        {
            // Business profile and tax rates, one text value per key.
            QStringLiteral(R"(CREATE TABLE settings (
                key TEXT PRIMARY KEY,
                value TEXT NOT NULL
            ))"),
            QStringLiteral(R"(CREATE TABLE customers (
                id INTEGER PRIMARY KEY,
                name TEXT NOT NULL,
                mobile TEXT NOT NULL DEFAULT '',
                ledger_paise INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL
            ))"),
            // A mobile number identifies one customer; many may have none.
            QStringLiteral("CREATE UNIQUE INDEX customers_mobile ON customers(mobile) "
                           "WHERE mobile <> ''"),
            // Stock is counted in units (a bag, a can, a roll); a loose sale
            // takes quantity / unit_weight of a unit.
            QStringLiteral(R"(CREATE TABLE products (
                id INTEGER PRIMARY KEY,
                name TEXT NOT NULL,
                sku TEXT NOT NULL DEFAULT '',
                selling_paise INTEGER NOT NULL CHECK (selling_paise >= 0),
                stock_quantity REAL NOT NULL DEFAULT 0,
                allow_loose_sale INTEGER NOT NULL DEFAULT 0 CHECK (allow_loose_sale IN (0, 1)),
                unit_weight REAL NOT NULL DEFAULT 1 CHECK (unit_weight > 0),
                unit_type TEXT NOT NULL DEFAULT 'pcs'
            ))"),
            QStringLiteral(R"(CREATE TABLE invoice_counters (
                series TEXT PRIMARY KEY,
                last_number INTEGER NOT NULL
            ))"),
            // Deleted sales stay as tombstones (deleted_at set): a replayed
            // offline_id must find its sale even after a deletion.
            QStringLiteral(R"(CREATE TABLE sales (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                invoice_number TEXT NOT NULL UNIQUE,
                offline_id TEXT UNIQUE,
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                customer_id INTEGER REFERENCES customers(id),
                total_paise INTEGER NOT NULL,
                discount_paise INTEGER NOT NULL,
                final_paise INTEGER NOT NULL,
                payment_type TEXT NOT NULL,
                payment_method TEXT NOT NULL,
                paid_paise INTEGER NOT NULL,
                balance_after_paise INTEGER NOT NULL,
                created_at TEXT NOT NULL,
                deleted_at TEXT
            ))"),
            QStringLiteral("CREATE INDEX sales_created ON sales(created_at)"),
            QStringLiteral(R"(CREATE TABLE sale_items (
                id INTEGER PRIMARY KEY,
                sale_id INTEGER NOT NULL REFERENCES sales(id) ON DELETE CASCADE,
                product_id INTEGER REFERENCES products(id) ON DELETE SET NULL,
                name TEXT NOT NULL,
                unit_type TEXT NOT NULL,
                unit_mode TEXT NOT NULL CHECK (unit_mode IN ('unit', 'loose')),
                price REAL NOT NULL,
                quantity REAL NOT NULL,
                discount_paise INTEGER NOT NULL,
                subtotal_paise INTEGER NOT NULL,
                stock_change REAL NOT NULL
            ))"),
            QStringLiteral("CREATE INDEX sale_items_sale ON sale_items(sale_id)"),
            QStringLiteral(R"(CREATE TABLE customer_payments (
                id INTEGER PRIMARY KEY,
                offline_id TEXT UNIQUE,
                customer_id INTEGER NOT NULL REFERENCES customers(id),
                type TEXT NOT NULL CHECK (type IN ('payment', 'adjustment_charge')),
                amount_paise INTEGER NOT NULL CHECK (amount_paise > 0),
                payment_method TEXT,
                remarks TEXT NOT NULL DEFAULT '',
                balance_after_paise INTEGER NOT NULL,
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                created_at TEXT NOT NULL
            ))"),
            QStringLiteral("CREATE INDEX customer_payments_created ON customer_payments(created_at)"),
            QStringLiteral(R"(CREATE TABLE cash_transfers (
                id INTEGER PRIMARY KEY,
                amount_paise INTEGER NOT NULL CHECK (amount_paise > 0),
                source TEXT NOT NULL,
                remarks TEXT NOT NULL DEFAULT '',
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                created_at TEXT NOT NULL
            ))"),
            QStringLiteral("CREATE INDEX cash_transfers_created ON cash_transfers(created_at)"),
            // The restaurant menu: size prices and the half portion are 0
            // when the dish has none.
            QStringLiteral(R"(CREATE TABLE menu_items (
                id INTEGER PRIMARY KEY,
                name TEXT NOT NULL,
                sku TEXT NOT NULL DEFAULT '',
                selling_paise INTEGER NOT NULL CHECK (selling_paise >= 0),
                small_paise INTEGER NOT NULL DEFAULT 0,
                medium_paise INTEGER NOT NULL DEFAULT 0,
                large_paise INTEGER NOT NULL DEFAULT 0,
                half_paise INTEGER NOT NULL DEFAULT 0,
                allow_loose_sale INTEGER NOT NULL DEFAULT 0 CHECK (allow_loose_sale IN (0, 1)),
                unit_type TEXT NOT NULL DEFAULT 'plate',
                notes TEXT NOT NULL DEFAULT ''
            ))"),
            // A table's name is the key of its cart, so names are unique
            // across floors.
            QStringLiteral(R"(CREATE TABLE dining_tables (
                id INTEGER PRIMARY KEY,
                name TEXT NOT NULL UNIQUE COLLATE NOCASE,
                floor_name TEXT NOT NULL
            ))"),
            // The open carts every terminal shares: slot key -> JSON array
            // of cart lines, in the order the slots first appeared.
            QStringLiteral(R"(CREATE TABLE live_carts (
                slot TEXT PRIMARY KEY,
                lines TEXT NOT NULL,
                position INTEGER NOT NULL,
                updated_at TEXT NOT NULL
            ))"),
            QStringLiteral(R"(CREATE TABLE res_sales (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                invoice_number TEXT NOT NULL UNIQUE,
                offline_id TEXT UNIQUE,
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                customer_id INTEGER REFERENCES customers(id),
                table_name TEXT NOT NULL,
                total_paise INTEGER NOT NULL,
                paid_paise INTEGER NOT NULL,
                discount_paise INTEGER NOT NULL,
                cgst_paise INTEGER NOT NULL,
                sgst_paise INTEGER NOT NULL,
                igst_paise INTEGER NOT NULL,
                due_paise INTEGER NOT NULL,
                payment_method TEXT NOT NULL,
                created_at TEXT NOT NULL,
                deleted_at TEXT
            ))"),
            QStringLiteral("CREATE INDEX res_sales_created ON res_sales(created_at)"),
            QStringLiteral(R"(CREATE TABLE res_sale_items (
                id INTEGER PRIMARY KEY,
                sale_id INTEGER NOT NULL REFERENCES res_sales(id) ON DELETE CASCADE,
                product_id INTEGER,
                name TEXT NOT NULL,
                sku TEXT NOT NULL,
                price REAL NOT NULL,
                qty INTEGER NOT NULL,
                variant TEXT NOT NULL,
                notes TEXT NOT NULL,
                unit TEXT NOT NULL
            ))"),
            QStringLiteral("CREATE INDEX res_sale_items_sale ON res_sale_items(sale_id)"),
            // Queued records a sync could not accept: kept for a person to
            // look at instead of being dropped.
            QStringLiteral(R"(CREATE TABLE sync_rejects (
                id INTEGER PRIMARY KEY,
                kind TEXT NOT NULL,
                payload TEXT NOT NULL,
                reason TEXT NOT NULL,
                user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
                created_at TEXT NOT NULL
            ))"),
        },
        // 3: replayed requests. A terminal sends a queued record again with
        // its Idempotency-Key; the first answer is kept and given again.
        {
            QStringLiteral(R"(CREATE TABLE idempotency_keys (
                route TEXT NOT NULL,
                key TEXT NOT NULL,
                request_hash TEXT NOT NULL,
                status INTEGER NOT NULL,
                body TEXT NOT NULL,
                created_at TEXT NOT NULL,
                PRIMARY KEY (route, key)
            ))"),
            // A transfer has no id of its own from the terminal: the key
            // ties it to the queued row it came from.
            QStringLiteral("ALTER TABLE cash_transfers ADD COLUMN idempotency_key TEXT"),
        },
        // 4: tills make their offline ids from a millisecond clock, so two
        // of them can send different sales under one id. offline_id stays
        // unique (it holds the first sale's id); a later, different sale
        // keeps the id here, where its own replays find it.
        {
            QStringLiteral("ALTER TABLE res_sales ADD COLUMN shared_offline_id TEXT"),
            QStringLiteral("CREATE INDEX res_sales_shared_offline_id ON res_sales(shared_offline_id)"),
        },
        // 5: pickup and delivery orders a sale closed, by slot, with a digest
        // of their lines: a till still holding a paid order cannot push it
        // back as open (see order_slots.h).
        {
            QStringLiteral(R"(CREATE TABLE closed_orders (
                slot TEXT PRIMARY KEY,
                digest TEXT NOT NULL,
                closed_at TEXT NOT NULL
            ))"),
        },
        // 6: the stamp each shared slot was last written with (counter, then
        // terminal id decide which copy is newer); a placed order keeps its
        // stamp as "gone" after its lines are deleted, with the order's id.
        {
            QStringLiteral(R"(CREATE TABLE live_cart_stamps (
                slot TEXT PRIMARY KEY,
                counter INTEGER NOT NULL,
                terminal TEXT NOT NULL,
                gone INTEGER NOT NULL,
                order_id TEXT
            ))"),
            // The orders sales closed, by slot and the order id the tills
            // put in each line: a second sale of one of them is refused, and
            // a pushed copy of its lines is dropped.
            QStringLiteral(R"(CREATE TABLE closed_order_ids (
                slot TEXT NOT NULL,
                order_id TEXT NOT NULL,
                invoice_number TEXT NOT NULL,
                closed_at TEXT NOT NULL,
                PRIMARY KEY (slot, order_id)
            ))"),
        },
    };
    return steps;
}

} // namespace backoffice
