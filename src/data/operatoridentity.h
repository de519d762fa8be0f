// Who acts at this station: the operating-system account the station runs
// under and the machine's host name, as the audit trail records them. Read
// from the system once; tests and tools set them.
#pragma once

#include <QString>

namespace data {

struct OperatorIdentity
{
    QString account;  // the operating-system user
    QString station;  // the host name
};

// The identity of this process, read from the system on first use.
const OperatorIdentity &operatorIdentity();
// Replaces it for the rest of the run.
void setOperatorIdentity(const OperatorIdentity &identity);

}  // namespace data
