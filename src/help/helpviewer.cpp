#include "help/helpviewer.h"

#include "desktop/fonts.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpLink>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>

namespace pksm {
namespace {

// Shows the help file's pages, which live inside the help engine.
class HelpPage : public QTextBrowser {
public:
    HelpPage(QHelpEngine& engine, QWidget* parent) : QTextBrowser(parent), m_engine(engine) {}

    QVariant loadResource(int type, const QUrl& name) override {
        if (name.scheme() == QLatin1String("qthelp")) return m_engine.fileData(name);
        return QTextBrowser::loadResource(type, name);
    }

private:
    QHelpEngine& m_engine;
};

// The keywords in Japanese order: Qt's own index lists them by character
// code, hiragana before katakana and kanji by code point. The Japanese
// collation puts kana words in the order of the syllabary, hiragana and
// katakana together; words that begin with a kanji follow, in the order of
// the JIS tables (by reading for the common kanji).
class JapaneseKeywordOrder : public QSortFilterProxyModel {
public:
    explicit JapaneseKeywordOrder(QObject* parent) : QSortFilterProxyModel(parent) {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_collator.setNumericMode(true);
        setFilterCaseSensitivity(Qt::CaseInsensitive);
        setDynamicSortFilter(true);
        sort(0);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        return m_collator.compare(left.data().toString(), right.data().toString()) < 0;
    }

private:
    QCollator m_collator{QLocale(QLocale::Japanese, QLocale::Japan)};
};

class HelpViewer : public QWidget {
public:
    explicit HelpViewer(const QString& helpFile) {
        setObjectName(QStringLiteral("HelpViewer"));
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_QuitOnClose, false);  // closing the main window still ends the program
        setWindowTitle(QStringLiteral("ヘルプ - %1").arg(QFileInfo(helpFile).fileName()));
        setFont(DesignFont(ProportionalGothic, 13));
        resize(800, 520);

        // The engine keeps its collection (which files are registered) in a
        // file of its own; a fresh one in a temporary folder serves each viewer.
        m_engine = new QHelpEngine(m_collectionDir.filePath(QStringLiteral("pksm.qhc")), this);
        m_engine->setReadOnly(false);
        m_engine->setupData();

        auto* tabs = new QTabWidget;
        auto* contents = m_engine->contentWidget();
        contents->setObjectName(QStringLiteral("HelpContents"));
        tabs->addTab(contents, QStringLiteral("目次"));

        auto* indexTab = new QWidget;
        auto* filter = new QLineEdit;
        filter->setPlaceholderText(QStringLiteral("キーワードを入力"));
        auto* keywords = new JapaneseKeywordOrder(this);
        keywords->setSourceModel(m_engine->indexModel());
        auto* index = new QListView;
        index->setObjectName(QStringLiteral("HelpIndex"));
        index->setModel(keywords);
        index->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* indexLayout = new QVBoxLayout(indexTab);
        indexLayout->addWidget(filter);
        indexLayout->addWidget(index);
        tabs->addTab(indexTab, QStringLiteral("キーワード"));

        m_page = new HelpPage(*m_engine, nullptr);
        m_page->setObjectName(QStringLiteral("HelpPage"));

        auto* splitter = new QSplitter;
        splitter->addWidget(tabs);
        splitter->addWidget(m_page);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({280, 520});
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(splitter);

        // A single click on a contents entry opens its page, as do the keys.
        connect(contents, &QHelpContentWidget::linkActivated, m_page,
                [this](const QUrl& url) { m_page->setSource(url); });
        connect(contents, &QHelpContentWidget::clicked, m_page, [this](const QModelIndex& entry) {
            if (const QHelpContentItem* item = m_engine->contentModel()->contentItemAt(entry))
                m_page->setSource(item->url());
        });
        // The filter keeps the keywords that contain its text and chooses the first.
        connect(filter, &QLineEdit::textChanged, index, [index, keywords](const QString& text) {
            keywords->setFilterFixedString(text);
            index->setCurrentIndex(keywords->index(0, 0));
        });
        connect(filter, &QLineEdit::returnPressed, index,
                [index] { emit index->activated(index->currentIndex()); });
        connect(index, &QListView::activated, m_page, [this](const QModelIndex& keyword) {
            const QList<QHelpLink> links = m_engine->documentsForKeyword(keyword.data().toString());
            if (!links.isEmpty()) m_page->setSource(links.first().url);
        });
        connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, this,
                [contents] { contents->expandToDepth(0); });

        open(helpFile);
    }

    // Qt's help engine builds the contents and the keywords on threads of
    // its own, which read the models' data while they run: the engine and
    // its models go only once both threads are done (a few milliseconds for
    // a help file; the wait gives up after ten seconds).
    ~HelpViewer() override {
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        while ((m_engine->contentModel()->isCreatingContents() ||
                m_engine->indexModel()->isCreatingIndex()) &&
               !deadline.hasExpired())
            QThread::msleep(1);
    }

    // Shows the file's first page, or says why it cannot be shown.
    void open(const QString& helpFile) {
        const QString path = QFileInfo(helpFile).absoluteFilePath();
        if (path == m_path) return;
        for (const QString& name : m_engine->registeredDocumentations())
            m_engine->unregisterDocumentation(name);
        m_path = path;

        if (!QFileInfo(path).isFile()) {
            showProblem(QStringLiteral("ヘルプ ファイル \"%1\" が見つかりません。").arg(helpFile));
            return;
        }
        if (!m_engine->registerDocumentation(path)) {
            showProblem(QStringLiteral("ヘルプ ファイル \"%1\" を開けません。%2")
                            .arg(helpFile, m_engine->error()));
            return;
        }
        const QString name = QHelpEngineCore::namespaceName(path);
        const QList<QUrl> pages = m_engine->files(name, QString(), QStringLiteral("html"));
        QUrl first = QUrl(QStringLiteral("qthelp://%1/doc/index.html").arg(name));
        if (m_engine->fileData(first).isEmpty() && !pages.isEmpty()) first = pages.first();
        m_page->setSource(first);
    }

private:
    void showProblem(const QString& text) {
        m_page->clear();
        m_page->setHtml(
            QStringLiteral("<p style=\"color:#a00000\">%1</p>").arg(text.toHtmlEscaped()));
    }

    QTemporaryDir m_collectionDir;
    QHelpEngine* m_engine = nullptr;
    HelpPage* m_page = nullptr;
    QString m_path;
};

QPointer<HelpViewer>& Viewer() {
    static QPointer<HelpViewer> viewer;
    return viewer;
}

}  // namespace

void HelpSystem::request(const QString& helpFile, HelpCommand command) {
    QPointer<HelpViewer>& viewer = Viewer();
    switch (command) {
    case HelpCommand::Finder:
        if (viewer)
            viewer->open(helpFile);
        else
            viewer = new HelpViewer(helpFile);
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
        break;
    case HelpCommand::Quit:
        if (viewer) viewer->close();
        break;
    }
}

QWidget* HelpSystem::viewer() { return Viewer(); }

}  // namespace pksm
