/*
 * Finds usblp printers by listing lpN entries under the sysfs root and reading idVendor, idProduct
 * and product from each one's parent USB device, then writes tickets to the matching device node
 * without ever blocking. Discovery, connection and sending all report on a later event-loop turn
 * through single-shot timers. A connect opens one non-blocking descriptor into m_fd, and send
 * moves that descriptor into a heap Job listed in m_jobs, so a connection carries at most one
 * send. pump writes a job until it is done, its write notifier resumes it when the device is full,
 * and endJob closes it and emits sendFinished.
 */
#include "platform/printer/usbtransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Reads at most 256 bytes of one sysfs attribute and trims them; the result is empty when the file
// cannot be opened.
QString readAttribute(const QString &dir, const QString &name)
{
    QFile file(dir + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.read(256)).trimmed();
}
} // namespace

UsbTransport::UsbTransport(QObject *parent, QString sysfsRoot, QString deviceRoot)
    : PrinterTransport(parent)
    , m_sysfsRoot(std::move(sysfsRoot))
    , m_deviceRoot(std::move(deviceRoot))
{
}

UsbTransport::~UsbTransport()
{
    disconnectPrinter();
    // Jobs still in flight are closed without a sendFinished; their notifiers are children of this
    // object and are destroyed with it.
    for (Job *job : std::exchange(m_jobs, {})) {
        ::close(job->fd);
        delete job;
    }
}

QList<BluetoothPrinter> UsbTransport::enumerate() const
{
    // Accepts lp0 to lp999 only, so every other usbmisc entry is skipped.
    static const QRegularExpression lpName(QStringLiteral("^lp[0-9]{1,3}$"));
    QList<BluetoothPrinter> printers;
    const QStringList names = QDir(m_sysfsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (!lpName.match(name).hasMatch()) {
            continue;
        }
        // lpN/device is the USB interface; the device's facts sit one level up.
        const QString interfaceDir = QFileInfo(m_sysfsRoot + u'/' + name + u"/device").canonicalFilePath();
        // canonicalFilePath resolves the device symlink and is empty when the link is missing or
        // broken, so that entry is skipped.
        if (interfaceDir.isEmpty()) {
            continue;
        }
        // absolutePath drops the last component: for an interface directory such as
        // .../1-1/1-1:1.0 it gives .../1-1, the USB device directory holding idVendor, idProduct
        // and product.
        const QString usbDevice = QFileInfo(interfaceDir).absolutePath();
        BluetoothPrinter printer;
        printer.type = PrinterType::Usb;
        printer.vendorId = readAttribute(usbDevice, QStringLiteral("idVendor"));
        printer.productId = readAttribute(usbDevice, QStringLiteral("idProduct"));
        printer.name = readAttribute(usbDevice, QStringLiteral("product"));
        if (printer.name.isEmpty()) {
            printer.name = name;
        }
        // The address is the device root plus the sysfs entry name, e.g. /dev/usb/lp0, so only
        // enumerated names ever become paths.
        printer.address = m_deviceRoot + u'/' + name;
        printers.append(printer);
    }
    return printers;
}

void UsbTransport::startDiscovery(bool lowEnergy)
{
    Q_UNUSED(lowEnergy)
    const quint64 generation = ++m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_generation) {
            return;
        }
        for (const BluetoothPrinter &printer : enumerate()) {
            emit found(printer);
            if (generation != m_generation) {
                return;
            }
        }
        // Emitted only when the run was not superseded while the list was being emitted.
        emit discoveryFinished();
    });
}

void UsbTransport::stopDiscovery()
{
    ++m_generation;
}

void UsbTransport::connectPrinter(const BluetoothPrinter &printer, std::function<void(bool)> done)
{
    disconnectPrinter();
    QString path;
    for (const BluetoothPrinter &present : enumerate()) {
        // Matches by device path when the stored printer has one, otherwise by product name; the
        // vendor and product ids must also agree, so a different printer on the same lpN is not
        // opened.
        const bool sameDevice = printer.address.isEmpty() ? present.name == printer.name : present.address == printer.address;
        if (sameDevice && present.vendorId == printer.vendorId && present.productId == printer.productId) {
            path = present.address;
            break;
        }
    }
    if (!path.isEmpty()) {
        // Non-blocking: a busy or jammed printer must never freeze the till.
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    // m_fd is still -1 here when nothing matched or the open failed, because disconnectPrinter
    // reset it above.
    const bool ok = m_fd >= 0;
    // The answer is queued even on failure, so done never runs inside connectPrinter.
    QTimer::singleShot(0, this, [done = std::move(done), ok] { done(ok); });
}

void UsbTransport::send(const QByteArray &bytes)
{
    if (m_fd < 0) {
        QTimer::singleShot(0, this, [this] { emit sendFinished(false); });
        return;
    }
    // The descriptor moves into the job and m_fd becomes -1; the job owns and closes it, and a
    // second send without a new connect reports false.
    auto *job = new Job{std::exchange(m_fd, -1), bytes, 0, nullptr};
    m_jobs.append(job);
    job->notifier = new QSocketNotifier(job->fd, QSocketNotifier::Write, this);
    // The notifier stays off until a write would block; the first write attempt comes from the
    // queued call below.
    job->notifier->setEnabled(false);
    connect(job->notifier, &QSocketNotifier::activated, this, [this, job] { pump(job); });
    QTimer::singleShot(0, this, [this, job] {
        // Only a job still listed is pumped; endJob removes a job from the list before deleting
        // it.
        if (m_jobs.contains(job)) {
            pump(job);
        }
    });
}

void UsbTransport::pump(Job *job)
{
    // Writes what remains from the current offset: with 1000 bytes and a first write of 512,
    // written becomes 512 and the next write starts at byte 512.
    while (job->written < job->bytes.size()) {
        const ssize_t n = ::write(job->fd, job->bytes.constData() + job->written, size_t(job->bytes.size() - job->written));
        if (n > 0) {
            job->written += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            job->notifier->setEnabled(true); // the printer is busy: wait for room
            return;
        } else {
            endJob(job, false);
            return;
        }
    }
    endJob(job, true);
}

void UsbTransport::endJob(Job *job, bool ok)
{
    // removeOne fails for a job that has already ended, so a late call does not close or emit
    // twice.
    if (!m_jobs.removeOne(job)) {
        return;
    }
    job->notifier->setEnabled(false);
    // deleteLater rather than delete, since this may run from inside the notifier's own activated
    // signal.
    job->notifier->deleteLater();
    ::close(job->fd);
    delete job;
    emit sendFinished(ok);
}

void UsbTransport::disconnectPrinter()
{
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
}
