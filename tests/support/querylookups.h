#pragma once

// Look-ups that send one statement per question, as the record building once asked the
// database: the independent reference that the answers from the code tables read whole are
// checked against.

#include <memory>

#include "marc/lookups.h"

class Database;

std::unique_ptr<Lookups> makeQueryLookups(Database& db);
