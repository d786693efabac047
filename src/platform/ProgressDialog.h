#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

namespace platform {

// A long job's progress: a window with a line of text and a Cancel button that keeps the
// rest of the program from input while it shows. Nothing shows until show(); the window goes
// with close() or with this object.
class ProgressDialog {
public:
    explicit ProgressDialog(QWidget *parent);
    ~ProgressDialog();
    ProgressDialog(const ProgressDialog &) = delete;
    ProgressDialog &operator=(const ProgressDialog &) = delete;

    // Shows the window at once (once only), named objectName for tests and tools.
    void show(const QString &title, const QString &label, const QString &cancelText, const QString &objectName);
    void setLabel(const QString &label);
    void close();

    bool isShown() const;
    bool wasCanceled() const;
    // The window while it shows, else null: for observers of the job.
    QProgressDialog *dialog() const;

private:
    QPointer<QWidget> m_parent;
    QPointer<QProgressDialog> m_dialog;
};

// Told of each step of a job, with its progress window once that shows (else null).
using ProgressObserver = std::function<void(int step, QProgressDialog *dialog)>;

} // namespace platform
