// What the assignment windows read of the enrolled persons: the person list,
// the numbers with stored templates, and the assignments seen from either side.
// Each is one select read to its end, never one query per person.
#pragma once

#include <QSet>
#include <QString>
#include <QVector>
#include <cstdint>

class Tdm;
struct PersonListCache;

struct PersonRow
{
    PersonRow() = default;
    PersonRow(int32_t number, QString personName) : pid(number), name(std::move(personName)) {}

    int32_t pid = 0;
    // False when the stored number is not a 32-bit integer (other software
    // wrote a text, a fraction or a number too wide); pid is 0 then and never
    // stands for the person. Kept beside pid, where it costs no room.
    bool pidValid = true;
    QString name;
};
// Moved as bytes when a list of thousands of rows grows.
Q_DECLARE_TYPEINFO(PersonRow, Q_RELOCATABLE_TYPE);

// The grid's own columns; only these names ever reach an "order by".
enum class PersonColumn { Pid = 0, Name = 1, Ok = 2 };

namespace assign {

// What a row without a valid number shows instead of one, and the refusal
// of any action on it.
QString invalidPidText();
QString invalidPidRefusal(const PersonRow &person);

// The field a column sorts by, or an empty text for the "OK" column, which has none.
QString sortFieldOf(PersonColumn column);

// Every person of fingerid, ordered by sortField ("pid" or "name", the names
// in German order, equal names by number); any other text sorts by pid.
// With a cache, the names and the name order of its last reading are reused
// for what did not change since, and the cache then holds this reading.
QVector<PersonRow> readPersons(Tdm &dm, const QString &sortField, PersonListCache *cache = nullptr);
// The persons of the last reading into cache, in the order of sortField,
// without reading (for a window whose persons did not change since).
QVector<PersonRow> keptPersons(PersonListCache &cache, const QString &sortField);
// The numbers that have at least one row in fingerdata; a stored number that
// is not a 32-bit integer is left out, never read as another one.
QSet<int32_t> readTemplatePids(Tdm &dm, int expected = 0);
// The terminal identifiers the person is assigned to.
QSet<QString> readAssignedTerminals(Tdm &dm, int32_t pid);
// The finger numbers of the person's rows in fingerdata, ascending.
QVector<int32_t> readStoredFingers(Tdm &dm, int32_t pid);
// The persons assigned to the terminal (valid numbers only, as above);
// expected is about how many there were for the last terminal.
QSet<int32_t> readAssignedPids(Tdm &dm, const QString &terminalId, int expected = 0);

// The first row, in list order, whose sortField value begins with text, or -1.
// Names are compared without regard to case, with full Unicode case folding,
// so that "mü" finds "Müller" and "MÜLLER". A number matches when its decimal
// text begins with text: "12" finds 12, 120 and 1234, and digits have no case.
// An empty text finds nothing, so the current row stays.
int findByPrefix(const QVector<PersonRow> &rows, const QString &sortField, const QString &text);

}  // namespace assign
