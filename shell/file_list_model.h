// The live file list behind the grid grid_1, and the grid's colour rule.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

#include "engine/file_row.h"

namespace kv {

// The grid's colour rule: light grey for rows at even positions (from 1),
// white for odd ones; the texts do not matter.
QColor BCOLOR(const FileRow& row, int position);

// Columns "Rbr", "Datoteka", "Status". The raw bytes of every cell are kept,
// so what was listed is what the jobs get back; the colours follow the rows'
// positions, whatever was removed above them.
class FileListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void SetRows(std::vector<FileRow> rows);
  // `index` counts from 0.
  const FileRow& Row(int index) const { return rows_[size_t(index)]; }
  void SetRow(int index, const FileRow& row);
  void RemoveRow(int index);

 private:
  std::vector<FileRow> rows_;
};

}  // namespace kv
