#pragma once

#include <QStringList>

#include <vector>

namespace backoffice {

// The database layout as a list of steps. Step n (1-based) brings a database
// from PRAGMA user_version n-1 to n. Steps are only ever appended: a new
// table or column is a new step, never an edit of an old one.
const std::vector<QStringList> &schemaSteps();

} // namespace backoffice
