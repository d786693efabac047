#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The text of a settings file in the INI format that QSettings reads and writes (sections and
// keys escaped as it escapes them, values quoted and escaped alike), kept line by line: a
// change rewrites only the line of its key, so every other byte of the file, one that is not
// UTF-8 among them, stays as it was.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QByteArray &bytes);

    QByteArray bytes() const;

    // The value of key in section, or nothing when the key is absent.
    std::optional<QString> value(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);

    // The value as it stands in the file, escapes and all, to copy it to another key byte
    // for byte.
    std::optional<QByteArray> rawValue(const QString &section, const QString &key) const;
    void setRawValue(const QString &section, const QString &key, const QByteArray &raw);

    static QByteArray escapedKey(const QString &key);
    static QString unescapedKey(const QByteArray &key);
    static QByteArray escapedValue(const QString &value);
    static std::optional<QString> unescapedValue(const QByteArray &raw);

private:
    struct Line {
        QByteArray text;   // without its line break
        QByteArray ending; // "\n", "\r\n" or "" for the last line
        bool isSection = false;
        bool isKey = false;
        QString section; // the section the line belongs to (or opens)
        QString key;
        qsizetype valueAt = 0; // where the value starts in text
    };
    qsizetype find(const QString &section, const QString &key) const;
    static Line parseLine(const QByteArray &text, const QString &section);

    QList<Line> m_lines;
};
