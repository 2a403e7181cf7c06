# Precompiled headers: most of a small translation unit's time is spent
# reading the same Qt and JSON headers again. They are precompiled once per
# level (QtCore; with QtNetwork and the JSON library; with QtWidgets), and
# every target of ours reuses the precompiled header of the highest level it
# links, so no library, test or tool builds one of its own. Only headers from
# outside the project are listed: ours change too often, and a list of
# angle-bracket names reads the same from any clone, so the compiler cache
# keeps its hits.
option(VUNO_PCH "Precompile the Qt and JSON headers of each layer" ON)

set(VUNO_PCH_STORE
  <algorithm> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QString> <QStringList> <QCoreApplication> <QTimer> <QElapsedTimer>)
set(VUNO_PCH_CORE ${VUNO_PCH_STORE} <QUrl> <QNetworkAccessManager> <QNetworkReply> <nlohmann/json.hpp>)
set(VUNO_PCH_UI ${VUNO_PCH_CORE}
  <QWidget> <QLabel> <QVBoxLayout> <QHBoxLayout> <QGridLayout> <QPushButton> <QToolButton> <QLineEdit> <QComboBox>
  <QFrame> <QScrollArea> <QStackedWidget> <QListView> <QAbstractListModel> <QStyledItemDelegate> <QPainter>
  <QPainterPath> <QColor> <QImage> <QPixmap> <QMouseEvent>)

# Whether `target` links `wanted`, directly or through one of our targets.
function(_vuno_links target wanted out)
  set(seen "")
  set(queue "")
  get_target_property(direct ${target} LINK_LIBRARIES)
  if(direct)
    list(APPEND queue ${direct})
  endif()
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue item)
    if(item STREQUAL wanted)
      set(found TRUE)
      break()
    endif()
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND queue ${more})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every target of ours below `dir` into `out`.
function(_vuno_targets dir out)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _vuno_targets(${sub} below)
    list(APPEND here ${below})
  endforeach()
  set(${out} ${here} PARENT_SCOPE)
endfunction()

# Called once every target is defined. The headers are precompiled by three
# targets of their own, each with no more Qt modules than it needs: GCC
# takes a precompiled header only where every macro defined when it was
# built (QT_DBUS_LIB, say) is defined the same way, so the donor of a
# target must not know more modules than the target does.
function(vuno_precompile_headers)
  if(NOT VUNO_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(donors "")
  foreach(level IN ITEMS store core ui)
    add_library(vuno_pch_${level} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
    string(TOUPPER ${level} LEVEL)
    target_precompile_headers(vuno_pch_${level} PRIVATE ${VUNO_PCH_${LEVEL}})
  endforeach()
  target_link_libraries(vuno_pch_store PRIVATE vuno_options Qt6::Core)
  target_link_libraries(vuno_pch_core PRIVATE vuno_options Qt6::Core Qt6::Network)
  target_link_libraries(vuno_pch_ui PRIVATE vuno_options Qt6::Core Qt6::Network Qt6::Widgets)

  _vuno_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^vuno_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    _vuno_links(${target} vuno_options ours)
    if(NOT ours)
      continue()
    endif()
    set(donor "")
    foreach(module IN ITEMS Widgets Network Core)
      _vuno_links(${target} Qt6::${module} links)
      if(links)
        set(donor ${module})
        break()
      endif()
    endforeach()
    if(donor STREQUAL "Widgets")
      target_precompile_headers(${target} REUSE_FROM vuno_pch_ui)
    elseif(donor STREQUAL "Network")
      target_precompile_headers(${target} REUSE_FROM vuno_pch_core)
    elseif(donor STREQUAL "Core")
      target_precompile_headers(${target} REUSE_FROM vuno_pch_store)
    endif()
  endforeach()
endfunction()
