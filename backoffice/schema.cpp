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
    };
    return steps;
}

} // namespace backoffice
