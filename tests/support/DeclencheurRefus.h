#pragma once

// A base that refuses some writes, as a full disk or another program's lock would: a trigger
// that fails every row it fires for, with a message the test looks for in the station's
// reports. Written for the engine of the run (see TestBases.h).

#include "tests/support/TestBases.h"

#include <QString>
#include <QStringList>

namespace testbases {

// The statements, to run in order, that create the trigger name. event is
// "BEFORE INSERT|UPDATE [OF column]|DELETE ON table [WHEN condition]", the condition over
// new.* and old.*.
inline QStringList RefusalTrigger(const QString& name, const QString& event, const QString& message)
{
    QString quoted = message;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    if (!OnServer())
        return {QStringLiteral("CREATE TRIGGER ") + name + QLatin1Char(' ') + event +
                QStringLiteral(" BEGIN SELECT RAISE(ABORT, '") + quoted + QStringLiteral("'); END")};
    // The server's triggers call a function; the condition goes in parentheses after the
    // row clause.
    const qsizetype when = event.indexOf(QLatin1String(" WHEN "));
    const QString on = when < 0 ? event : event.left(when);
    const QString condition = when < 0 ? QString() : QStringLiteral(" WHEN (") + event.mid(when + 6) + QLatin1Char(')');
    return {QStringLiteral("CREATE OR REPLACE FUNCTION ") + name +
                QStringLiteral("() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION '") + quoted +
                QStringLiteral("'; END$$"),
            QStringLiteral("CREATE TRIGGER ") + name + QLatin1Char(' ') + on + QStringLiteral(" FOR EACH ROW") +
                condition + QStringLiteral(" EXECUTE FUNCTION ") + name + QStringLiteral("()")};
}

// The statement that removes the trigger name again; with ifExists, also when there is none.
inline QString DropRefusal(const QString& name, bool ifExists = false)
{
    const QString exists = ifExists ? QStringLiteral("IF EXISTS ") : QString();
    if (!OnServer())
        return QStringLiteral("DROP TRIGGER ") + exists + name;
    // The trigger goes with its function.
    return QStringLiteral("DROP FUNCTION ") + exists + name + QStringLiteral("() CASCADE");
}

} // namespace testbases
