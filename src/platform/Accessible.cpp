#include "platform/Accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace platform {

namespace {

class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) { }

    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return box()->accessibleName();
        case QAccessible::Value: return box()->currentText();
        default: return QAccessibleWidget::text(t);
        }
    }

    // The text field (an editable box) and the list.
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        QWidget *children[] = {box()->lineEdit(), box()->view()};
        const int first = box()->lineEdit() ? 0 : 1;
        if (index < 0 || index + first > 1)
            return nullptr;
        return QAccessible::queryAccessibleInterface(children[index + first]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = box()->isEditable();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *comboBoxFactory(const QString &, QObject *object)
{
    auto *box = qobject_cast<QComboBox *>(object);
    if (box && !box->accessibleName().isEmpty())
        return new NamedComboBox(box);
    return nullptr;
}

} // namespace

void installAccessibleNames()
{
    static const bool installed = (QAccessible::installFactory(comboBoxFactory), true);
    Q_UNUSED(installed);
}

} // namespace platform
