# Read by cpack for each kind of archive it makes: the .deb takes the notices
# in Debian's form, every other archive the plain ones, in a folder named
# after the archive.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program debian)
else()
  set(CPACK_COMPONENTS_ALL program notices)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
