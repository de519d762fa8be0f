#pragma once

#include "ui/operatorui.h"

// The real boxes and choosers, parented to the window the operator works in.
class WidgetOperatorUi : public OperatorUi
{
public:
    void message(const QString &text) override;
    bool confirm(const QString &text, Default defaultButton) override;
    QString chooseFolder(const QString &title) override;
    QString chooseFile() override;
    QString chooseSaveFile(const QString &title, const QString &suggestedName, const QString &filter) override;
};
