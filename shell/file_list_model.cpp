#include "shell/file_list_model.h"

#include <string>

namespace kv {

namespace {

const char* const kColumns[] = {"Rbr", "Datoteka", "Status"};

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace

QColor BCOLOR(const FileRow&, int position) {
  return position % 2 == 0 ? QColor(222, 222, 222) : QColor(255, 255, 255);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const FileRow& row = rows_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole: {
      const std::string& cell =
          index.column() == 0 ? row.rbr : index.column() == 1 ? row.datoteka : row.status;
      return Text(cell);
    }
    case Qt::BackgroundRole: return BCOLOR(row, index.row() + 1);
    case Qt::ForegroundRole: return QColor(Qt::black);
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section > 2) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kColumns[section]);
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void FileListModel::SetRows(std::vector<FileRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void FileListModel::SetRow(int index, const FileRow& row) {
  rows_[size_t(index)] = row;
  emit dataChanged(this->index(index, 0), this->index(index, 2));
}

void FileListModel::RemoveRow(int index) {
  beginRemoveRows({}, index, index);
  rows_.erase(rows_.begin() + index);
  endRemoveRows();
}

}  // namespace kv
