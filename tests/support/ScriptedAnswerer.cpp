#include "ScriptedAnswerer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

ScriptedAnswerer::ScriptedAnswerer() : m_previous(platform::setModalHandler(this)) { }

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
    m_pointers.append(QGuiApplication::overrideCursor() ? int(QGuiApplication::overrideCursor()->shape()) : -1);
    if (!m_during.isEmpty())
        m_during.dequeue()();
    if (m_answers.isEmpty()) {
        QTest::qFail(
            qPrintable(QStringLiteral("unexpected question: \"%1\" / \"%2\"").arg(question.title, question.text)),
            __FILE__, __LINE__);
        return platform::ModalAnswer::cancelled();
    }
    const platform::ModalAnswer answer = m_answers.head();
    const platform::ModalAnswer::Fits wanted = platform::answerKindFor(question.kind);
    if (answer.fits != platform::ModalAnswer::AnyQuestion && wanted != platform::ModalAnswer::AnyQuestion
        && answer.fits != wanted) {
        QTest::qFail(
            qPrintable(QStringLiteral("the next scripted answer is of another kind than the question: \"%1\" / \"%2\"")
                           .arg(question.title, question.text)),
            __FILE__, __LINE__);
        return platform::ModalAnswer::cancelled();
    }
    m_answers.dequeue();
    return answer;
}
