#pragma once

#include "lists/facelist.h"
#include "platform/exception.h"
#include "platform/sharedfile.h"

#include <QString>

#include <optional>
#include <vector>

namespace pksm {

// Which list the copy and add commands take their entry from: the checked
// radio button of the main window, or none.
enum class Category { None, FacesOnly, FacesWithText, Favourites };

// The three lists of the main window and the favourites commands. List files
// are bare names, opened against the current directory of the moment.
//
// Two copies of the program may share one favourites file. Before each save
// a copy looks whether the file changed since it last read or wrote it; if
// so, it reads the file again and applies its own change to what the file
// holds, so that neither copy drops what the other saved.
class EmoticonLists {
public:
    static inline const QString FacesOnlyFile = QStringLiteral("KAO1.DAT");
    static inline const QString FacesWithTextFile = QStringLiteral("KAO2.DAT");
    static inline const QString FavouritesFile = QStringLiteral("OKINIIRI.DAT");

    FaceList FacesOnly;
    FaceList FacesWithText;
    FaceList Favourites;

    // Fills the three lists from their files and hands back the errors to
    // show: the first catalogue that cannot be read, and a favourites file
    // that is missing and cannot be created. A favourites file that exists
    // but cannot be read is passed over in silence; it is never overwritten
    // with the incomplete list: the first save reads it again.
    std::vector<Exception> LoadAllLists();

    // Adds the selected entry of the category's catalogue to the favourites
    // unless it is empty or already there byte for byte, then saves them.
    void AddFavourite(Category category);
    // Removes the selected favourite, leaves none selected, saves them.
    void DeleteFavourite();
    // Rewrites the favourites file from the list in memory. When another
    // copy changed the file meanwhile, what the file holds is kept and
    // becomes the list in memory.
    void SaveFavourites();

    FaceList* listOf(Category category);

    // Where the favourites file is now: its bare name resolved against the
    // current directory.
    QString favouritesPath() const;

private:
    // What an add or a delete did, to be done again to a file that another
    // copy changed.
    struct Change {
        bool add;
        QByteArray entry;
    };
    void saveFavourites(const std::optional<Change>& change);

    // The favourites file this copy last read or wrote (an absolute path),
    // and its stamp then; no stamp when it exists but could not be read.
    QString m_favouritesPath;
    std::optional<FileStamp> m_favouritesStamp;
};

}  // namespace pksm
