// The picture of two hands on which the operator chooses fingers. Shared by
// the enrolment, transfer and change dialogs; the finger regions are in its
// pixels, so its size is fixed.
//
// A dialog hands the box its marks (a fill colour per finger, optionally a
// number) and says how long they last: until the next plain repaint, or
// across every repaint. The box alone draws them.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

// One finger's mark: a surface fill from seed in colour, and, when label is
// not empty, the label written in labelColour with its top left corner at
// labelAt, on a background of the fill colour.
struct HandMark
{
    QPoint seed;
    QColor colour;
    QString label;
    QPoint labelAt;
    QColor labelColour = Qt::black;
};

class HandPictureBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BoxWidth = 249;
    static constexpr int BoxHeight = 225;

    enum class MarkLife {
        // A plain repaint (an uncovering) shows the bare picture; the marks
        // come back with the next setMarks.
        UntilRepaint,
        // Every repaint draws the picture and the marks afresh.
        Lasting,
    };

    explicit HandPictureBox(QWidget *parent = nullptr);

    // The folder of hands_small_256.bmp, ending in a path delimiter.
    void setProgramDir(const QString &programDir);
    QString pictureFile() const;

    // Whether the picture file was found usable when the folder was set; the
    // file is read then and not again.
    bool hasPicture() const { return m_hasPicture; }
    // Why it is not, in German; empty when it is.
    const QString &pictureProblem() const { return m_pictureProblem; }

    // The pixel as displayed, or 0 outside the box.
    QRgb pixel(int x, int y) const;

    void setMarkLife(MarkLife life);
    MarkLife markLife() const { return m_life; }

    // Fills the marks in list order onto the displayed image and shows them.
    // Each fill starts from the colour its seed has at that moment, so marks
    // set again over earlier ones recolour them. Without a picture nothing
    // is filled, where the note would otherwise be flooded.
    void setMarks(const QVector<HandMark> &marks);
    // The bare picture, and no marks to come back on a repaint.
    void clearMarks();

signals:
    void mouseMoved(int x, int y);
    void mousePressed(int x, int y, Qt::MouseButton button);
    void mouseReleased(int x, int y, Qt::MouseButton button);
    void doubleClicked(int x, int y);
    void contextMenuRequested(int x, int y, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void loadPicture();
    // Draws the picture into the displayed image, dropping all marks.
    void drawPicture();
    void paintMarks();

    QString m_programDir;
    QImage m_image;
    QImage m_picture;
    bool m_hasPicture = false;
    QString m_pictureProblem;
    MarkLife m_life = MarkLife::UntilRepaint;
    QVector<HandMark> m_marks;
    // Set by setMarks so that the paint it asks for shows the marks instead
    // of redrawing the file over them.
    bool m_showMarks = false;
};
