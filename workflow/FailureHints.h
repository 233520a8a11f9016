#pragma once

#include "workflow/QueryResult.h"
#include "workflow/UpdateResult.h"

#include <string>

// Who reads a hint: the command-line tool's hints name its options, the wizard's name what the
// operator can do in the wizard instead.
enum class HintReader { CommandLine, Wizard };

// The identifier of the hint (likely cause and what to do) for a failed query: results 1 and 2.
// Empty for a query that succeeded.
std::string QueryFailureHintId(QueryResult result, HintReader reader = HintReader::CommandLine);

// The identifier of the hint for an update or loader-check result: 2 and 5 to 21. Empty for the
// results without a failure (0, 22).
std::string UpdateFailureHintId(UpdateResult result, HintReader reader = HintReader::CommandLine);
