// A push button drawn as a coloured panel with a raised two-pixel border,
// sunk while pressed, its text in its own font and colour: the main window's
// "Erfassen". Painted by hand, not by a style sheet: a style sheet brings in
// Qt's style-sheet engine (its parser and its style), which cost the
// station's start-up about a twentieth of its time for this one button.
#pragma once

#include <QPushButton>

namespace ui {

class PanelButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PanelButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace ui
