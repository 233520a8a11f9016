#pragma once

#include "workflow/MinisignFiles.h"

#include <string>
#include <vector>

enum class MinisignCheck {
    Good,       // the signature and the global signature over the trusted comment hold
    UnknownKey, // no trusted key has the signature's key id
    Bad,        // a trusted key has the key id, but a signature does not hold
};

// Checks signature over message (the signed file's bytes) with the trusted key of its key id.
MinisignCheck VerifyMinisign(const std::string& message, const MinisignSignature& signature,
                             const std::vector<MinisignPublicKey>& trustedKeys);
