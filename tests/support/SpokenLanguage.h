#pragma once

#include <QLocale>

// The program speaks `language` while this lives, in its own texts and in
// Qt's, and writes numbers its way; afterwards English again, with numbers
// written as before.
class SpokenLanguage
{
public:
    explicit SpokenLanguage(QLocale::Language language);
    ~SpokenLanguage();
    SpokenLanguage(const SpokenLanguage &) = delete;
    SpokenLanguage &operator=(const SpokenLanguage &) = delete;

private:
    const QLocale m_numbers;
};

// The rows of a test run once in each language of the program: its
// `language` and the `suffix` of the names of its pictures.
void AddLanguageRows();
