#pragma once
// Answers Qt's own file dialog the way a user typing a path would.

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tivora::test {

// Accepts the dialog with the absolute path typed into its name field. QFileDialog::selectFile is not enough: while
// the dialog is shown and its name field has the focus, it only selects the entry in the list, and only once the
// folder has been read in the background, which a busy machine may not have done yet; the dialog then answers
// with whatever the field held before (for a folder dialog: a "Directory not found" box that waits forever).
inline void acceptFileDialogWith(QFileDialog *dialog, const QString &path)
{
    auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameField, nullptr) << "the file dialog has no name field";
    dialog->setDirectory(QFileInfo(path).absolutePath());
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
        if (view->selectionModel())
            view->selectionModel()->clearSelection();
    }
    nameField->setText(QFileInfo(path).absoluteFilePath());
    QMetaObject::invokeMethod(dialog, "accept");
}

} // namespace tivora::test
