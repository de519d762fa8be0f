// A list of many thousands of rows with check marks, shown by a table of one
// column that looks and answers to keys and clicks as a list does. A list
// view lays out every row of its model after each new reading (it asks the
// model for each row, 100,000 of them in 3-4 ms) and after any wide change
// of the rows' texts; a table's rows all have one height, so that a new
// reading or a change of all rows costs only the rows in view.
#pragma once

#include <QTableView>

class LongList : public QTableView
{
    Q_OBJECT

public:
    explicit LongList(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    // Every row as high as a row of the list with a check box and room
    // around its text; again whenever the font or the style changes.
    void fitRowHeight();
};
