// On a server, a reading of the persons after the last one takes over the
// unchanged rows and reads only those written since the last one began.
//
// Every row version on the server carries the transaction that wrote it
// (xmin). A row inserted or updated after a snapshot was taken was written
// by a transaction at least as new as the oldest one still running in that
// snapshot, so the rows whose writer is that new are a superset of what
// changed since (rows written shortly before it come along, harmlessly). A
// deleted row leaves no trace; the table's count, read in the same
// statement, tells whether any row of the last reading is gone, and then
// the persons are read whole. So does anything that makes the numbers
// unreliable: another connection (the server may be another one), a
// transaction of the station's own still open (a rollback would bring
// back rows older than the mark), or ages too far apart to compare.
#pragma once

#include "assign/personrecords.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>
#include <vector>

namespace assign {

// Where a reading of the persons began on the server: the oldest transaction
// still running then (with its epoch) on which of the module's connections.
struct ServerReadMark
{
    quint64 connection = 0;
    qint64 xmin = -1;
    bool valid() const { return xmin >= 0; }
};

// One row written since the mark, as read.
struct ChangedPerson
{
    int32_t pid = 0;
    QString name;
};

// A reading in number order as the last one and the rows written since give
// it: rows[i] has its name where it is new or changed; continues[i] is the
// row of the last reading it continues with the same number and name (its
// name is taken from there), else -1.
struct ContinuedReading
{
    QVector<PersonRow> rows;
    std::vector<int> continues;
};

// Nothing when the two cannot make one: the last reading is not in strictly
// ascending valid numbers, a number was written twice, or COUNT (the rows of
// the table now) says that a row of the last reading is gone.
std::optional<ContinuedReading> continueReading(const QVector<PersonRow> &last, std::vector<ChangedPerson> changed,
                                                qint64 count);

// Whether the rows written since MARK can be told by the age of their writer:
// the mark's transaction is an ordinary one (not one of the server's first
// three numbers in its epoch) and NOW (the snapshot's xmax of the reading of
// those rows) is at most a quarter of the transaction numbers away, far
// from where the server's 32-bit ages wrap.
bool agesComparable(const ServerReadMark &mark, qint64 nowXmax);

// The statement that reads the rows written since a mark (its one value: the
// mark's 32-bit transaction number), and, in a row whose number is null, the
// table's count and the snapshot it was read in.
QString changedPersonsSql();
// The mark's value for that statement.
QString markValue(const ServerReadMark &mark);

}  // namespace assign
