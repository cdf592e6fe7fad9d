# Run by CPack on the staged tree before it is packed: /usr/share/doc/snapholme32 with the
# copyright file and a compressed changelog (a native package's), and the manual page, as Debian's
# policy wants of every package.
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/snapholme32")
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
  message(FATAL_ERROR "no staged /usr under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${SNAP_DEB_DOCS}/copyright" "${doc}/copyright")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
     "snapholme32 (${SNAP_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${SNAP_VERSION}.\n\n"
     " -- Snapholme32 Lite maintainers <snapholme32@quorvellan.org>  ${date}\n")
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip of the changelog failed")
endif()
set(man "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/man/man1")
file(MAKE_DIRECTORY "${man}")
file(COPY_FILE "${SNAP_DEB_DOCS}/snapholme32.1" "${man}/snapholme32.1")
execute_process(COMMAND gzip -9nf "${man}/snapholme32.1" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip of the manual page failed")
endif()
file(CHMOD "${doc}" "${man}" "${man}/.." DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" "${man}/snapholme32.1.gz" PERMISSIONS OWNER_READ OWNER_WRITE
     GROUP_READ WORLD_READ)
