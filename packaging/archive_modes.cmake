# Run by cpack on each archive's installed tree before it packs it. cpack makes
# the tree's folders with the builder's umask: they are set to 0755 here, as
# the files have their modes set by the installation, so that the archives do
# not depend on who built them.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY}
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
