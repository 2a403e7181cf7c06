#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The label sheet: copies of one label picture on A4 portrait pages with
// 2 cm margins, in a grid of 6 square cells a row and 9 rows a page, saved
// as the file "etiquette" in the documents folder and handed to the
// system's default application.
//
//     QString error;
//     const QString file = PdfApi::generateTable(png, u"50"_s, &error);
//     if (!file.isNull() && !PdfApi::openFile(file)) ... tell where it is ...
class PdfApi
{
public:
    // Hands a file to the default application; false when it could not.
    using Opener = std::function<bool(const QString &path)>;

    static constexpr int kColumns = 6;
    static constexpr int kRows = 9;
    static constexpr int kPerPage = kColumns * kRows;
    // Past 100 pages a copy count is refused like a count that is not a
    // number: building them would hold the window up for minutes.
    static constexpr int kMaxCopies = 100 * kPerPage;

    PdfApi() = delete;

    // The number of labels a copy text asks for: a decimal whole number,
    // 0 for zero or less; -1 when it is not a number or above kMaxCopies.
    static int copies(const QString &quant);

    // Builds the sheet of `quant` copies of `picture` (PNG bytes), saves it
    // with saveDocument() and returns the file; a null QString (and `error`)
    // when the count is refused, the picture unreadable or the file not
    // written, in which case the earlier sheet is left as it was.
    // `diskRefused` (when given) is set when the disk refused the file.
    static QString generateTable(const QByteArray &picture, const QString &quant, QString *error,
                                 bool *diskRefused = nullptr);
    // The PDF bytes of the sheet; empty (and `error`) on failure.
    static QByteArray buildDocument(const QByteArray &picture, int copies, QString *error);
    // Replaces documents folder/"etiquette" with `document` in one step,
    // whole on disk before it is handed out (MadeFile::write).
    static QString saveDocument(const QByteArray &document, QString *error, bool *diskRefused = nullptr);
    // Hands the file to the opener; false when it could not (no application
    // to open it with), so that the caller can say where the file is.
    static bool openFile(const QString &file);

    // The folder the sheet goes to: the system's documents folder unless a
    // test set its own.
    static QString documentsPath();
    static void setDocumentsPath(const QString &path); // empty: back to the system's
    static void setOpener(Opener opener);
    static void resetOpener();
};
