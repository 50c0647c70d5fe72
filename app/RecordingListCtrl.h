#pragma once
// The recording list: a report-style list of six columns, white on black, with single
// full-row selection and a header that cannot be clicked.

#include "library/RecordingScan.h"

#include <QTreeWidget>

class CRecordingListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // The columns, as the scan's rows give them; the first and the full path are hidden.
    enum Column { kColumnName = 0, kColumnKind, kColumnDate, kColumnRear, kColumnSize, kColumnPath, kColumnCount };

    explicit CRecordingListCtrl(QWidget* pParent = nullptr);

    // Creates the six columns (headers and widths by language; 0 and 5 hidden).
    void CreateColumns(bool bKorean);
    int GetItemCount() const { return topLevelItemCount(); }
    // The text shown in a cell; file names that are not UTF-8 show replacement characters.
    QString GetItemText(int nRow, int nColumn) const;
    // The row's full path as the file system's bytes, to open the file by (empty for no row).
    QByteArray GetItemPath(int nRow) const;
    void InsertRow(int nRow, const CRecordingRow& row);
    // The mark of a recording already saved to the PC: a check after its size, and strTip.
    void SetArchived(int nRow, bool bArchived, const QString& strTip);
    bool IsArchived(int nRow) const;
    void DeleteAllItems() { clear(); }
    // Marks one row as the row in play (selected); clears the mark of every other row.
    void SelectOnly(int nRow);
    void ClearSelection() { clearSelection(); }
    // The first selected row, or -1.
    int GetFirstSelected() const;
    void EnsureVisible(int nRow);
    // Marks a row whose recording was repaired on reading: a mark after its date, the details
    // in its tooltip. Marked once.
    void MarkRepaired(int nRow, const QString& strMark, const QString& strDetails);
    // Widens each shown column whose texts its designed width would cut (a trip's span in the
    // narrower Korean columns), and gives the others their designed width back.
    void FitColumnsToText();

private:
    int m_arrDesignedWidths[kColumnCount] = {};
};
