# What the renamed build of scripts/test.sh (only QV_PRODUCT_NAME "Tallyfox
# Ledger", its executable and a helper set) changes in the program's
# resources: everything that names the product or the program file.
s/^CAPTION "Veskaro"$/CAPTION "Tallyfox Ledger"/
s/^  LTEXT "Updating Quorvane\.\.\.", -1, 11, 10, 66, 8,/  LTEXT "Updating Tallyfox Ledger...", -1, 11, 10, 165, 8,/
s/^      VALUE "CompanyName", "Quorvane"$/      VALUE "CompanyName", "Tallyfox Ledger"/
s/^      VALUE "FileDescription", "Quorvane update helper"$/      VALUE "FileDescription", "Tallyfox Ledger update helper"/
s/^      VALUE "InternalName", "quorvane-updater"$/      VALUE "InternalName", "tallyfox-ledger-updater"/
s/^      VALUE "OriginalFilename", "quorvane-updater\.exe"$/      VALUE "OriginalFilename", "tallyfox-ledger-updater.exe"/
s/^      VALUE "ProductName", "Quorvane"$/      VALUE "ProductName", "Tallyfox Ledger"/
s/name=""Quorvane\.Updater""/name=""Tallyfox.Ledger.Updater""/
s|<description>Quorvane update helper</description>|<description>Tallyfox Ledger update helper</description>|
