# Install folders: the FHS puts games in <prefix>/games and their data in
# <prefix>/share/games; quorlmap is a tool for pipelines, so it goes where
# every PATH looks (root's and a CI job's PATH lack /usr/games).
include(GNUInstallDirs)
set(QUORLED_INSTALL_GAMESDIR games CACHE STRING "Folder of the editor, below the prefix")
set(QUORLED_INSTALL_RESDIR ${CMAKE_INSTALL_DATADIR}/games/quorled CACHE STRING
  "Folder of the installed resources, below the prefix")
foreach(dir QUORLED_INSTALL_GAMESDIR QUORLED_INSTALL_RESDIR CMAKE_INSTALL_BINDIR)
  if(IS_ABSOLUTE ${${dir}})
    set(full_${dir} ${${dir}})
  else()
    set(full_${dir} ${CMAKE_INSTALL_PREFIX}/${${dir}})
  endif()
endforeach()
# The programs find the resources relative to their own file, so an install
# tree moved as a whole (or installed with another --prefix) still works.
file(RELATIVE_PATH QUORLED_RES_FROM_PROGRAM ${full_QUORLED_INSTALL_GAMESDIR} ${full_QUORLED_INSTALL_RESDIR})
file(RELATIVE_PATH res_from_bindir ${full_CMAKE_INSTALL_BINDIR} ${full_QUORLED_INSTALL_RESDIR})
if(NOT res_from_bindir STREQUAL QUORLED_RES_FROM_PROGRAM)
  message(FATAL_ERROR "the editor (${QUORLED_INSTALL_GAMESDIR}) and quorlmap "
    "(${CMAKE_INSTALL_BINDIR}) must lie at the same depth, as they find "
    "${QUORLED_INSTALL_RESDIR} by one relative path")
endif()
