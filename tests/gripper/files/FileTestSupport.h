#pragma once

// A private folder per test and small helpers to write and inspect XML files.

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

// Error texts in assertion messages.
inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << s.toStdString();
}

class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    static void WriteText(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    static QString ReadText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The root element of a written file (null when the file does not parse).
    static QDomElement Root(const QString& path)
    {
        QDomDocument doc;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !doc.setContent(f.readAll()))
            return {};
        return doc.documentElement();
    }

    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files); }

    QTemporaryDir dir;
};
