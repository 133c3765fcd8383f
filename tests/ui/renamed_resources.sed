# What the product settings of the renamed build (tests/ui/CMakeLists.txt)
# change in the program's resources: the caption (one of an odd length, so
# the template needs no padding after the font), the progress text, as wide
# as the bar below it, the version information and the manifest's identity
# and description.
s/^CAPTION "Veskaro"$/CAPTION "Brindle Notes Update"/
s/^  LTEXT "Updating Quorvane\.\.\.", -1, 11, 10, 66, 8,/  LTEXT "Updating Brindle Notes...", -1, 11, 10, 165, 8,/
s/^      VALUE "CompanyName", "Quorvane"$/      VALUE "CompanyName", "Brindle Notes"/
s/^      VALUE "FileDescription", "Quorvane update helper"$/      VALUE "FileDescription", "Brindle Notes update helper"/
s/^      VALUE "InternalName", "quorvane-updater"$/      VALUE "InternalName", "brindle-notes-updater"/
s/^      VALUE "OriginalFilename", "quorvane-updater\.exe"$/      VALUE "OriginalFilename", "brindle-notes-updater.exe"/
s/^      VALUE "ProductName", "Quorvane"$/      VALUE "ProductName", "Brindle Notes"/
s/name=""Quorvane\.Updater""/name=""Brindle.Notes.Updater""/
s|<description>Quorvane update helper</description>|<description>Brindle Notes update helper</description>|
