#include "platform/ProgressDialog.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace platform {

ProgressDialog::ProgressDialog(QWidget *parent) : m_parent(parent) { }

ProgressDialog::~ProgressDialog() { close(); }

void ProgressDialog::show(
    const QString &title, const QString &label, const QString &cancelText, const QString &objectName)
{
    if (m_dialog)
        return;
    m_dialog = new QProgressDialog(label, cancelText, 0, 0, m_parent);
    m_dialog->setObjectName(objectName);
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->show();
    QCoreApplication::processEvents();
}

void ProgressDialog::setLabel(const QString &label)
{
    if (m_dialog)
        m_dialog->setLabelText(label);
}

void ProgressDialog::close() { delete m_dialog; }

bool ProgressDialog::isShown() const { return m_dialog; }

bool ProgressDialog::wasCanceled() const { return m_dialog && m_dialog->wasCanceled(); }

QProgressDialog *ProgressDialog::dialog() const { return m_dialog; }

} // namespace platform
