# make package: a Debian package of the application with its engine, its desktop entry and its icons
# (build/tessaly_<version>_<architecture>.deb), installable with apt-get install ./tessaly_*.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR Tessaly)
set(CPACK_PACKAGE_CONTACT "Tessaly developers <tessaly@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop tool for CHD disc images")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads the header of CHD files, creates them from CUE/GDI sheets and ISO images, extracts them back to a sheet and raw tracks, and hashes their tracks."
)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
# The libraries the program and its engine link come from dpkg-shlibdeps; what is only opened at run time
# is named here: the icon font the buttons draw with, and the desktop's opener for "Open in Editor".
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libarchive is loaded at run time, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-material-design-icons-iconfont, libarchive13")
# fusermount3, which lets a user who is not root mount (tessaly mount), comes with fuse3.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, fuse3")
include(CPack)
