<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>About</name>
    <message>
        <source>About</source>
        <translation></translation>
    </message>
    <message>
        <source>Copyright © 2021–2026</source>
        <translation></translation>
    </message>
    <message>
        <source>Netkite developers</source>
        <translation></translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>AddressAssignDialog</name>
    <message>
        <source>Assign addresses</source>
        <translation></translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation></translation>
    </message>
    <message>
        <source>Fixed addresses from a range</source>
        <translation></translation>
    </message>
    <message>
        <source>First address</source>
        <translation></translation>
    </message>
    <message>
        <source>Last address</source>
        <translation></translation>
    </message>
    <message>
        <source>Count</source>
        <translation></translation>
    </message>
    <message>
        <source>Mask</source>
        <translation></translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation></translation>
    </message>
    <message>
        <source>DHCP for all</source>
        <translation></translation>
    </message>
    <message>
        <source>The plan&apos;s settings</source>
        <translation></translation>
    </message>
    <message>
        <source>Order</source>
        <translation></translation>
    </message>
    <message>
        <source>Check</source>
        <translation></translation>
    </message>
    <message>
        <source>Save report...</source>
        <translation></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation></translation>
    </message>
    <message>
        <source>Close</source>
        <translation></translation>
    </message>
    <message>
        <source>The plan&apos;s settings, from %1</source>
        <translation></translation>
    </message>
    <message>
        <source>Assign addresses from a plan</source>
        <translation></translation>
    </message>
    <message>
        <source>Assign addresses to %1 cards</source>
        <translation></translation>
    </message>
    <message>
        <source>The plan file could not be read: %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>The plan file is too large (%1 bytes) for a plan, which holds one row per card.</source>
        <translation></translation>
    </message>
    <message>
        <source>there is no header line; the first line names the columns</source>
        <translation></translation>
    </message>
    <message>
        <source>the header has no column &quot;%1&quot;</source>
        <translation></translation>
    </message>
    <message>
        <source>a quoted field is not closed</source>
        <translation></translation>
    </message>
    <message>
        <source>the column &quot;%1&quot; is empty</source>
        <translation></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a MAC address (six hex pairs joined by &quot;-&quot; or &quot;:&quot;)</source>
        <translation></translation>
    </message>
    <message>
        <source>DHCP &quot;%1&quot; is neither &quot;yes&quot; nor &quot;no&quot;</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; is not an IPv4 address</source>
        <translation></translation>
    </message>
    <message>
        <source>the mask %1 is not a network mask (its one-bits must be one block from the left)</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is the network&apos;s own or its broadcast address</source>
        <translation></translation>
    </message>
    <message>
        <source>the gateway %1 is not in the address&apos;s network</source>
        <translation></translation>
    </message>
    <message>
        <source>the gateway %1 is the card&apos;s own address</source>
        <translation></translation>
    </message>
    <message>
        <source>the MAC %1 is on line %2 as well</source>
        <translation></translation>
    </message>
    <message>
        <source>the address %1 is on line %2 as well</source>
        <translation></translation>
    </message>
    <message>
        <source>Line %1: %2.</source>
        <translation></translation>
    </message>
    <message>
        <source>Type the first address of the range.</source>
        <translation></translation>
    </message>
    <message>
        <source>Type the last address of the range, or choose a count.</source>
        <translation></translation>
    </message>
    <message>
        <source>Type the mask.</source>
        <translation></translation>
    </message>
    <message>
        <source>Type the gateway.</source>
        <translation></translation>
    </message>
    <message>
        <source>The cards are being sent their settings: check again when they are done.</source>
        <translation></translation>
    </message>
    <message>
        <source>Checking the addresses...</source>
        <translation></translation>
    </message>
    <message>
        <source>Nothing to send: no card needs new settings.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 of %2 cards are to be sent new settings. Apply sends them.</source>
        <translation></translation>
    </message>
    <message>
        <source>Nothing was sent: check again first.</source>
        <translation></translation>
    </message>
    <message>
        <source>Sending the settings; each card is followed until it answers with them.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation></translation>
    </message>
    <message>
        <source>Cancelled: the cards not yet sent were sent nothing.</source>
        <translation></translation>
    </message>
    <message>
        <source>Cancelled: nothing more is sent; the cards already sent are still followed.</source>
        <translation></translation>
    </message>
    <message>
        <source>Save report</source>
        <translation></translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>The report could not be written to %1: %2</source>
        <translation></translation>
    </message>
    <message>
        <source>Report saved to %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>Closes when the cards already sent have answered or their time is up.</source>
        <translation></translation>
    </message>
    <message>
        <source>The settings have changed: Check again before applying.</source>
        <translation></translation>
    </message>
    <message>
        <source>By MAC</source>
        <translation></translation>
    </message>
    <message>
        <source>In the plan&apos;s order</source>
        <translation></translation>
    </message>
    <message>
        <source>In the table&apos;s order</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 have these settings already.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 will not be sent: their status says why.</source>
        <translation></translation>
    </message>
    <message>
        <source>Held by another device, so not handed out: %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>, </source>
        <translation></translation>
    </message>
    <message>
        <source>Done: each card&apos;s status says how it ended. Save report... keeps them in a file.</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>AssignPreviewModel</name>
    <message>
        <source>DHCP</source>
        <translation></translation>
    </message>
    <message>
        <source>DHCP (%1)</source>
        <translation></translation>
    </message>
    <message>
        <source>To send: address free</source>
        <translation></translation>
    </message>
    <message>
        <source>To send: only the listed cards checked</source>
        <translation></translation>
    </message>
    <message>
        <source>%1, mask %2, gateway %3</source>
        <translation></translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation></translation>
    </message>
    <message>
        <source>MAC address</source>
        <translation></translation>
    </message>
    <message>
        <source>Current address</source>
        <translation></translation>
    </message>
    <message>
        <source>Assigned address</source>
        <translation></translation>
    </message>
    <message>
        <source>Status</source>
        <translation></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>BulkAssignment</name>
    <message>
        <source>%1 is held by the card %2</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is held by the host %2, which answered the ARP probe</source>
        <translation></translation>
    </message>
    <message>
        <source>no card with this MAC is listed</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is an address of this PC</source>
        <translation></translation>
    </message>
    <message>
        <source>the UDP search had not settled: a card holding %1 may not be listed yet</source>
        <translation></translation>
    </message>
    <message>
        <source>no raw search runs to ask the wire: only the listed cards were checked</source>
        <translation></translation>
    </message>
    <message>
        <source>the ARP probe for %1 had no answer in time</source>
        <translation></translation>
    </message>
    <message>
        <source>no adapter was open to send the ARP probe for %1 on</source>
        <translation></translation>
    </message>
    <message>
        <source>the card answers with DHCP, at %1</source>
        <translation></translation>
    </message>
    <message>
        <source>the card answers at %1</source>
        <translation></translation>
    </message>
    <message>
        <source>no worker reported sending the command</source>
        <translation></translation>
    </message>
    <message>
        <source>the card answers, but without the change</source>
        <translation></translation>
    </message>
    <message>
        <source>the card was not heard after the command</source>
        <translation></translation>
    </message>
    <message>
        <source>the card is no longer listed</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is its network&apos;s own or broadcast address</source>
        <translation></translation>
    </message>
    <message>
        <source>cancelled before it was sent</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 confirmed, %2 no answer, %3 unchanged, %4 skipped</source>
        <translation></translation>
    </message>
    <message>
        <source>To send</source>
        <translation></translation>
    </message>
    <message>
        <source>Queued</source>
        <translation></translation>
    </message>
    <message>
        <source>Sent</source>
        <translation></translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation></translation>
    </message>
    <message>
        <source>No answer</source>
        <translation></translation>
    </message>
    <message>
        <source>Conflict</source>
        <translation></translation>
    </message>
    <message>
        <source>Unchanged</source>
        <translation></translation>
    </message>
    <message>
        <source>Not found</source>
        <translation></translation>
    </message>
    <message>
        <source>Refused</source>
        <translation></translation>
    </message>
    <message>
        <source>Unchecked</source>
        <translation></translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation></translation>
    </message>
    <message>
        <source>No card to assign an address to.</source>
        <translation></translation>
    </message>
    <message>
        <source>The plan has %1 malformed row(s); nothing is sent while any row is malformed.</source>
        <translation></translation>
    </message>
    <message>
        <source>The mask is not a network mask: its one-bits must be one block from the left.</source>
        <translation></translation>
    </message>
    <message>
        <source>The range holds no address: its last address lies before its first.</source>
        <translation></translation>
    </message>
    <message>
        <source>The range does not lie within one network under the mask.</source>
        <translation></translation>
    </message>
    <message>
        <source>The gateway is not a host of the range&apos;s network.</source>
        <translation></translation>
    </message>
    <message>
        <source>The range has too few free addresses: %1 more needed.</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>CardValues</name>
    <message>
        <source>invalid serial number: it is empty; expected 1 to %1 printable Latin-1 characters</source>
        <translation></translation>
    </message>
    <message>
        <source>invalid serial number: expected 1 to %1 printable Latin-1 characters; the card cannot store the others</source>
        <translation></translation>
    </message>
    <message>
        <source>invalid serial number: the card keeps at most %1 characters</source>
        <translation></translation>
    </message>
    <message>
        <source>invalid new MAC: expected six hex pairs, e.g. 02-4e-4b-00-00-01</source>
        <translation></translation>
    </message>
    <message>
        <source>new MAC %1 is not a card&apos;s address: it must be unicast and not all zero</source>
        <translation></translation>
    </message>
    <message>
        <source>new MAC %1 is the card&apos;s MAC already</source>
        <translation></translation>
    </message>
    <message>
        <source>invalid cloud platform serial number: it is empty</source>
        <translation></translation>
    </message>
    <message>
        <source>invalid cloud platform serial number: the card keeps at most %1 bytes of it as UTF-8</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>ChangeLogDialog</name>
    <message>
        <source>Change log</source>
        <translation></translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation></translation>
    </message>
    <message>
        <source>Close</source>
        <translation></translation>
    </message>
    <message>
        <source>Filter by serial number, MAC or IP</source>
        <translation></translation>
    </message>
    <message>
        <source>This system names no folder for the change log: nothing is on record.</source>
        <translation></translation>
    </message>
    <message>
        <source>Reading the change log...</source>
        <translation></translation>
    </message>
    <message>
        <source>No change is on record yet (%1).</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 changes on record in %2.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 of %2 changes shown.</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>The folder %1 could not be opened: no file manager could be started.</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>ChangeLogModel</name>
    <message>
        <source>DHCP</source>
        <translation></translation>
    </message>
    <message>
        <source>%1/%2 via %3</source>
        <translation></translation>
    </message>
    <message>
        <source>changed</source>
        <translation></translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation></translation>
    </message>
    <message>
        <source>Factory reset</source>
        <translation></translation>
    </message>
    <message>
        <source>Password</source>
        <translation></translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation></translation>
    </message>
    <message>
        <source>MAC address</source>
        <translation></translation>
    </message>
    <message>
        <source>Cloud serial number</source>
        <translation></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation></translation>
    </message>
    <message>
        <source>confirmed</source>
        <translation></translation>
    </message>
    <message>
        <source>no answer</source>
        <translation></translation>
    </message>
    <message>
        <source>conflict</source>
        <translation></translation>
    </message>
    <message>
        <source>refused</source>
        <translation></translation>
    </message>
    <message>
        <source>Time</source>
        <translation></translation>
    </message>
    <message>
        <source>Card</source>
        <translation></translation>
    </message>
    <message>
        <source>What</source>
        <translation></translation>
    </message>
    <message>
        <source>Before → after</source>
        <translation></translation>
    </message>
    <message>
        <source>Result</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>Dlg_NetworkSegmentSet</name>
    <message>
        <source>Search Set</source>
        <translation></translation>
    </message>
    <message>
        <source>IP Segment:</source>
        <translation>IP Segment：</translation>
    </message>
    <message>
        <source>Begin IP</source>
        <translation></translation>
    </message>
    <message>
        <source>End IP</source>
        <translation></translation>
    </message>
    <message>
        <source>add</source>
        <translation></translation>
    </message>
    <message>
        <source>remove</source>
        <translation></translation>
    </message>
    <message>
        <source>clear</source>
        <translation></translation>
    </message>
    <message>
        <source>OK</source>
        <translation></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>The search ranges could not be saved to %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>the begin address is not an IPv4 address</source>
        <translation></translation>
    </message>
    <message>
        <source>the end address is not an IPv4 address</source>
        <translation></translation>
    </message>
    <message>
        <source>the end address must differ from the begin address in its last number only</source>
        <translation></translation>
    </message>
    <message>
        <source>the begin address comes after the end address</source>
        <translation></translation>
    </message>
    <message>
        <source>Row %1: %2.</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>FactortSet</name>
    <message>
        <source>Log In</source>
        <translation></translation>
    </message>
    <message>
        <source>UserName:</source>
        <translation></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation></translation>
    </message>
    <message>
        <source>OK</source>
        <translation></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>Incorrect username or password!</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>FactoryDefaultSet</name>
    <message>
        <source>Factory Setting</source>
        <translation></translation>
    </message>
    <message>
        <source>Current Ip</source>
        <translation></translation>
    </message>
    <message>
        <source>Current Mac</source>
        <translation></translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation></translation>
    </message>
    <message>
        <source>Restore Factory Settings</source>
        <translation></translation>
    </message>
    <message>
        <source>Verify Password:</source>
        <translation></translation>
    </message>
    <message>
        <source>Modify Netkite Password</source>
        <translation></translation>
    </message>
    <message>
        <source>Alter Password</source>
        <translation></translation>
    </message>
    <message>
        <source>Initial Password:</source>
        <translation></translation>
    </message>
    <message>
        <source>New Password:</source>
        <translation></translation>
    </message>
    <message>
        <source>Confirm Password:</source>
        <translation></translation>
    </message>
    <message>
        <source>OK</source>
        <translation></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>Password verify not right!</source>
        <translation></translation>
    </message>
    <message>
        <source>Original password not right!</source>
        <translation></translation>
    </message>
    <message>
        <source>Twice password not matching!</source>
        <translation></translation>
    </message>
    <message>
        <source>New password settings successful!</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>IPSearch_Thread</name>
    <message>
        <source>no adapter</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>LanguageDialog</name>
    <message>
        <source>Dialog</source>
        <translation></translation>
    </message>
    <message>
        <source>中文</source>
        <translation></translation>
    </message>
    <message>
        <source>English</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>NetWorkSet</name>
    <message>
        <source>Configure Network</source>
        <translation></translation>
    </message>
    <message>
        <source>Use dynamic distribution of IP address</source>
        <translation></translation>
    </message>
    <message>
        <source>Use the following fixed IP address</source>
        <translation></translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation></translation>
    </message>
    <message>
        <source>Subnet Mask:</source>
        <translation></translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation></translation>
    </message>
    <message>
        <source>OK</source>
        <translation></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is not a valid project,Please specify the numerical values a ranged from 1 to 223!</source>
        <translation></translation>
    </message>
    <message>
        <source>Begining with 127 address is invalid,because they keep for the loopback address. Please specify the numerical values a ranged from 1 to 223!</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is not a valid project,Please specify the numerical values a ranged from 1 to 255!</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is not a valid project,Please specify the numerical values a ranged from 0 to 255!</source>
        <translation></translation>
    </message>
    <message>
        <source>Input one IP address at least!</source>
        <translation></translation>
    </message>
    <message>
        <source>Input lost subnet mask!</source>
        <translation></translation>
    </message>
    <message>
        <source>You entered an invalid subnet mask. The subnet mask must be adjacent. Please enter a valid subnet mask</source>
        <translation></translation>
    </message>
    <message>
        <source>IP address and gateway is not in the same network!</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>ProjectSetDialog</name>
    <message>
        <source>Factory Setting</source>
        <translation></translation>
    </message>
    <message>
        <source>Current Ip</source>
        <translation></translation>
    </message>
    <message>
        <source>Current Mac</source>
        <translation></translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation></translation>
    </message>
    <message>
        <source>MAC address</source>
        <translation></translation>
    </message>
    <message>
        <source>Recovery factory set</source>
        <translation></translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation></translation>
    </message>
    <message>
        <source>Cloud platform serial number (for SNMP card)</source>
        <translation></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation></translation>
    </message>
    <message>
        <source>Set</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>Serial number cannot be empty!</source>
        <translation type="vanished"></translation>
    </message>
    <message>
        <source>MAC set is incorrect, please fill in all six groups of two hexadecimal digits!</source>
        <translation></translation>
    </message>
    <message>
        <source>Cloud platform serial number cannot be empty!</source>
        <translation type="vanished"></translation>
    </message>
    <message>
        <source>Set failed!</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>SearchHints</name>
    <message>
        <source>The search ranges reach none of this PC&apos;s networks, so the UDP search finds no card there.</source>
        <translation></translation>
    </message>
    <message>
        <source>Add %1 to the search ranges</source>
        <translation></translation>
    </message>
    <message>
        <source>Allow Netkite in Windows Defender Firewall.</source>
        <translation></translation>
    </message>
    <message>
        <source>Allow UDP from port %1 in the firewall (e.g. nftables or ufw).</source>
        <translation></translation>
    </message>
    <message>
        <source>Answers on the wire but not over UDP: a firewall on this PC may block UDP port %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 cards answer on the wire but not over UDP: a firewall on this PC may block UDP port %2.</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>Search_DeviceInfoTable</name>
    <message>
        <source>Serial Number</source>
        <translation></translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation></translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation></translation>
    </message>
    <message>
        <source>Hardware Version</source>
        <translation></translation>
    </message>
    <message>
        <source>Soft Version</source>
        <translation></translation>
    </message>
    <message>
        <source>Configure NetWork</source>
        <translation></translation>
    </message>
    <message>
        <source>Factory Reset</source>
        <translation></translation>
    </message>
    <message>
        <source>WEB browsing</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>The card&apos;s web page %1 could not be opened: no web browser could be started. Copy the address into a browser.</source>
        <translation></translation>
    </message>
    <message>
        <source>Seen via</source>
        <translation></translation>
    </message>
    <message>
        <source>Filter by serial number, MAC or IP</source>
        <translation></translation>
    </message>
    <message>
        <source>This card has no IP address, so its web page cannot be opened.</source>
        <translation></translation>
    </message>
    <message>
        <source>The address %1 is outside every network of this PC, so the card&apos;s web page cannot be opened from here.</source>
        <translation></translation>
    </message>
    <message>
        <source>&quot;Configure NetWork&quot; can move it into the network of adapter %1, for example to %2, which no card or host is known to hold; it is checked on the wire before it is used.</source>
        <translation></translation>
    </message>
    <message>
        <source>&quot;Configure NetWork&quot; can move it into the PC&apos;s network.</source>
        <translation></translation>
    </message>
    <message>
        <source>last seen %1</source>
        <translation></translation>
    </message>
    <message>
        <source>At %1: %2</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 of %2 shown</source>
        <translation></translation>
    </message>
    <message>
        <source>Copy IP address</source>
        <translation></translation>
    </message>
    <message>
        <source>Copy MAC address</source>
        <translation></translation>
    </message>
    <message>
        <source>Also used by %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>Another device answers with this MAC behind another adapter; commands go only to the adapter in Seen via.</source>
        <translation></translation>
    </message>
    <message>
        <source>Two devices answer with this MAC behind %1, taking turns: a command on raw Ethernet reaches both.</source>
        <translation></translation>
    </message>
    <message>
        <source>A host answers ARP for this address too: %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>Assign addresses...</source>
        <translation></translation>
    </message>
    <message>
        <source>Network settings for the %1 selected cards</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>Search_Mframe</name>
    <message>
        <source>Netkite</source>
        <translation></translation>
    </message>
    <message>
        <source>Search Set</source>
        <translation></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation></translation>
    </message>
    <message>
        <source>About</source>
        <translation></translation>
    </message>
    <message>
        <source>search end</source>
        <translation></translation>
    </message>
    <message>
        <source>&lt;font color = #1296f3&gt;%1&lt;/font&gt; device found</source>
        <translation></translation>
    </message>
    <message>
        <source>&lt;font color = #1296f3&gt;%1&lt;/font&gt; devices found</source>
        <translation></translation>
    </message>
    <message>
        <source>Cards outside the search ranges cannot be found: the search on raw Ethernet needs the right to capture on the network adapters. Start Netkite as administrator, or grant the right once with: sudo setcap cap_net_raw,cap_net_admin+ep %1</source>
        <translation></translation>
    </message>
    <message>
        <source>&lt;font color = #1296f3&gt;%1&lt;/font&gt; of %2 devices found</source>
        <translation></translation>
    </message>
    <message>
        <source>Export...</source>
        <translation></translation>
    </message>
    <message>
        <source>Adapters for the raw search</source>
        <translation></translation>
    </message>
    <message>
        <source>No adapter found</source>
        <translation></translation>
    </message>
    <message>
        <source>Tip</source>
        <translation></translation>
    </message>
    <message>
        <source>The choice of adapters applies until Netkite closes: it could not be saved in %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>Export</source>
        <translation></translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation></translation>
    </message>
    <message>
        <source>The list could not be written to %1: %2</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 cards exported to %2</source>
        <translation></translation>
    </message>
    <message>
        <source>Nothing was sent to %1.</source>
        <translation></translation>
    </message>
    <message>
        <source>Checking whether %1 is free...</source>
        <translation></translation>
    </message>
    <message>
        <source>Another device already uses %1 (MAC %2). Give %3 the same address anyway?</source>
        <translation></translation>
    </message>
    <message>
        <source>New settings sent to %1; waiting for it to answer with them...</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 now answers at %2, obtained by DHCP.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 now answers at %2.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 has not answered with its new settings within %2 s; the raw search still sees it.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 has not answered with its new settings within %2 s, and the raw search does not see it either.</source>
        <translation></translation>
    </message>
    <message>
        <source>Cards outside the search ranges cannot be found: the search on raw Ethernet needs a packet-capture driver for Windows that provides packet.dll. Install one, then start Netkite as administrator.</source>
        <translation></translation>
    </message>
    <message>
        <source>Nothing was sent to %1: %2</source>
        <translation></translation>
    </message>
    <message>
        <source>the probe on raw Ethernet, which had no adapter open</source>
        <translation></translation>
    </message>
    <message>
        <source>the probe on raw Ethernet within %1 s</source>
        <translation></translation>
    </message>
    <message>
        <source>the UDP search, which had not yet listed every card</source>
        <translation></translation>
    </message>
    <message>
        <source>The address check for %1 got no answer from %2, so another device may already use the address. Send the new settings to %3 anyway?</source>
        <translation></translation>
    </message>
    <message>
        <source>, </source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is an address of this PC. Nothing was sent to %2: give it an address that no other device uses.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is the address of the network itself under the mask %2, which no device can take. Nothing was sent to %3.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 is the broadcast address of its network under the mask %2, which no device can take. Nothing was sent to %3.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 answered after the restore.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 has not answered within %2 s after the restore.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 now reports serial number %2.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 has not reported serial number %2 within %3 s.</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 now answers as %2.</source>
        <translation></translation>
    </message>
    <message>
        <source>No card has answered as %2 within %3 s after the MAC of %1 was changed.</source>
        <translation></translation>
    </message>
    <message>
        <source>Import plan...</source>
        <translation></translation>
    </message>
    <message>
        <source>Change log...</source>
        <translation></translation>
    </message>
    <message>
        <source>Import plan</source>
        <translation></translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation></translation>
    </message>
    <message>
        <source>The cards of the assignment under way are still being sent their settings.</source>
        <translation></translation>
    </message>
    <message>
        <source>Two devices answer with MAC %1 behind %2, and a command on raw Ethernet reaches both. Send it anyway?</source>
        <translation></translation>
    </message>
    <message>
        <source>Addresses assigned: %1</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>TipBox</name>
    <message>
        <source>Send anyway</source>
        <translation></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation></translation>
    </message>
    <message>
        <source>Two devices answer with MAC %1 behind %2, and a command on raw Ethernet reaches both. Send it anyway?</source>
        <translation type="vanished"></translation>
    </message>
</context>
</TS>
