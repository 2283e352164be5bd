# Shared compile settings and helpers for the project's targets.

add_library(tavik_warnings INTERFACE)
target_compile_options(tavik_warnings INTERFACE -Wall -Wextra)
if(TAVIK_DEVELOPMENT_BUILD)
  target_compile_definitions(tavik_warnings INTERFACE TAVIK_DEVELOPMENT_BUILD=1)
endif()

# Precompiled Qt headers, compiled once and reused by every target of the same flags.
set(TAVIK_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QDateTime>
  <QtCore/QList> <QtCore/QHash> <QtCore/QMap> <QtCore/QPointer> <QtCore/QTimer>
  <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply>
  <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QVBoxLayout>
  <QtTest/QTest> <nlohmann/json.hpp> <qcoro/qcorotask.h>
  <functional> <memory> <optional> <string> <vector>)

# The project's own libraries (core, UI, application, test support) are shared in the Check build
# (tests, CI, scripts/run): each of the ~190 test programs then links against them in a fraction
# of a second instead of copying them in. Other build types keep them static, so the client is one
# self-contained executable.
if(CMAKE_BUILD_TYPE STREQUAL "Check")
  set(tavik_shared_default ON)
else()
  set(tavik_shared_default OFF)
endif()
option(TAVIK_SHARED_LIBS "Build the project's own libraries as shared libraries" ${tavik_shared_default})
if(TAVIK_SHARED_LIBS)
  set(TAVIK_LIBRARY_KIND SHARED)
else()
  set(TAVIK_LIBRARY_KIND STATIC)
endif()

# A library of the project, of the kind above. Its objects compile as they would for a static
# library (every object is position-independent already, as Qt requires), so the compiler cache
# serves both kinds.
function(tavik_add_library name)
  add_library(${name} ${TAVIK_LIBRARY_KIND} ${ARGN})
  if(TAVIK_SHARED_LIBS)
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  endif()
endfunction()

# Recursively gathers sources below the given folders (relative to the caller).
function(tavik_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Autogen (moc) of a target only reruns for the headers it saw last time; a header added since is
# missed and its moc output never compiled (a link error on a vtable). When a glob finds a new or
# lost file, the target's autogen stamp is removed here at configure time, so the build reruns it.
function(tavik_autogen_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  list(JOIN sources "\n" text)
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${listing})
    file(READ ${listing} previous)
  endif()
  if(NOT previous STREQUAL text)
    file(WRITE ${listing} "${text}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
