#pragma once

#include "workflow/QueryResult.h"
#include "workflow/UpdateResult.h"

#include <string>

// The identifier of the hint (likely cause and what to do) for a failed query: results 1 and 2.
// Empty for a query that succeeded.
std::string QueryFailureHintId(QueryResult result);

// The identifier of the hint for an update or loader-check result: 2 and 5 to 21. Empty for the
// results without a failure (0, 22).
std::string UpdateFailureHintId(UpdateResult result);
