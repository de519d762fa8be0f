/*
 * Turns alternative rights into a refusal for an action or widget: lacking all of them, the
 * control is disabled, given the missing rights as its tooltip and marked by a dynamic property; a
 * later allowed call clears only a tooltip so marked and never re-enables the control.
 */
#include "ui/rightsgate.h"

#include <QAction>
#include <QWidget>

namespace {

// The tooltip naming the missing right(s), or empty when one is held.
QString missing(const data::Rights &rights, std::initializer_list<data::Right> anyOf)
{
    QStringList names;
    for (data::Right right : anyOf) {
        if (rights.has(right))
            return {};
        names << data::Rights::missingText(right);
    }
    // An empty list lands here with no names, which gives an empty refusal, so the control counts
    // as allowed.
    return names.join(QStringLiteral("\n"));
}

template <typename Control>
void apply(Control *control, const QString &refusal)
{
    if (!control)
        return;
    static const char *const gated = "rightsGateTip";
    if (!refusal.isEmpty()) {
        control->setEnabled(false);
        control->setToolTip(refusal);
        control->setProperty(gated, true);
    } else if (control->property(gated).toBool()) {
        control->setToolTip(QString());
        control->setProperty(gated, false);
    }
}

}  // namespace

void ui::gate(QAction *action, const data::Rights &rights, std::initializer_list<data::Right> anyOf)
{
    apply(action, missing(rights, anyOf));
}

void ui::gate(QWidget *widget, const data::Rights &rights, std::initializer_list<data::Right> anyOf)
{
    apply(widget, missing(rights, anyOf));
}
