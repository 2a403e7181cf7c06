#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AllProduct;
class BusyIndicator;
class QLabel;
class QLineEdit;
class QPushButton;

// The label screen of one product: its price over the Code 128 of its
// barcode text, a number of copies ("Qt.", 50 at first), "Imprimer" for a
// PDF sheet of that many labels and "Commander" to order them from the
// service with the label's picture. It writes nothing to the product.
class CreatFile : public QWidget
{
    Q_OBJECT

public:
    explicit CreatFile(std::shared_ptr<AllProduct> product, QWidget *parent = nullptr);

    std::shared_ptr<AllProduct> product() const { return m_product; }
    bool busy() const { return isBusy; }

    // The picture file's name (without ".png"): the barcode text with every
    // character but 0-9 A-Z a-z . _ - made "_", or the product's id when
    // that leaves no usable name ("", ".", "..", over 100 characters).
    static QString pictureName(const AllProduct &product);

    // The label's capture area drawn at `ratio` image pixels per logical
    // pixel (234 x 84 at 1).
    QImage labelImage(qreal ratio) const;

private:
    enum class Mode { Print = 1, Order = 2 };

    void rebuild();
    void onImprimer();
    void onCommander();
    void captureAndSharePng(const QString &name, Mode mode);
    void sendOrder(const QString &file, const QByteArray &picture);
    void alertS();
    void alertC();
    void alertWarning(const QString &text); // one button, "Sortir"
    void alertLost();        // the order went, its answer did not come
    void alertUnconfirmed(); // an answer, but not the service's taking it (a 5xx, a web page)
    void alertNotTaken();    // refused, or never sent
    // The picture or the sheet could not be made; `diskRefused`: the disk refused it.
    void alertNotMade(const QString &why, bool diskRefused);
    void alertNotOpened(const QString &sheet);

    std::shared_ptr<AllProduct> m_product;

    // State.
    std::optional<QString> quant;
    bool isBusy = false;
    bool m_checking = false; // the connectivity check of a press is out

    // View.
    QWidget *m_label = nullptr; // the capture area
    QLabel *m_prix = nullptr;
    QLineEdit *m_quant = nullptr;
    QPushButton *m_commander = nullptr;
    QLabel *m_commanderLabel = nullptr;
    BusyIndicator *m_busy = nullptr;
};
