#pragma once

// The two ways reading the catalogue can fail. Texts are UTF-8 (the database's own, or ours).

#include <stdexcept>

// The database failed: the connection, a statement it rejects, a table or column it lacks. Nothing
// read after it can be trusted, so a run stops.
struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One stored value cannot be read as asked (a text that is no number): a problem of its row only.
struct ValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
