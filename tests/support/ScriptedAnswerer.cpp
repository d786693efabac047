#include "ScriptedAnswerer.h"

#include <QTest>

ScriptedAnswerer::ScriptedAnswerer() : m_previous(platform::setModalHandler(this)) {}

ScriptedAnswerer::~ScriptedAnswerer()
{
    platform::setModalHandler(m_previous);
    verifyAllAnswered();
}

bool ScriptedAnswerer::verifyAllAnswered()
{
    if (m_answers.isEmpty())
        return true;
    QTest::qFail(qPrintable(QStringLiteral("%1 scripted answer(s) were never asked for").arg(m_answers.size())),
                 __FILE__, __LINE__);
    m_answers.clear();
    return false;
}

platform::ModalAnswer ScriptedAnswerer::ask(const platform::ModalQuestion &question, QWidget *)
{
    m_questions.append(question);
    if (m_answers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: \"%1\" / \"%2\"").arg(question.title, question.text)),
                     __FILE__, __LINE__);
        return platform::ModalAnswer::cancelled();
    }
    return m_answers.dequeue();
}
