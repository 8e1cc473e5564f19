<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>About</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Copyright © 2021–2026</source>
        <translation>版权所有 © 2021–2026</translation>
    </message>
    <message>
        <source>Netkite developers</source>
        <translation>Netkite 开发者</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <translation>保留所有权利。</translation>
    </message>
</context>
<context>
    <name>AddressAssignDialog</name>
    <message>
        <source>Assign addresses</source>
        <translation>分配地址</translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation>网络设置</translation>
    </message>
    <message>
        <source>Fixed addresses from a range</source>
        <translation>从地址范围分配固定地址</translation>
    </message>
    <message>
        <source>First address</source>
        <translation>起始地址</translation>
    </message>
    <message>
        <source>Last address</source>
        <translation>结束地址</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>数量</translation>
    </message>
    <message>
        <source>Mask</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>DHCP for all</source>
        <translation>全部使用 DHCP</translation>
    </message>
    <message>
        <source>The plan&apos;s settings</source>
        <translation>地址计划中的设置</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>顺序</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>检查</translation>
    </message>
    <message>
        <source>Save report...</source>
        <translation>保存报告...</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>The plan&apos;s settings, from %1</source>
        <translation>地址计划中的设置，来自 %1</translation>
    </message>
    <message>
        <source>Assign addresses from a plan</source>
        <translation>按地址计划分配地址</translation>
    </message>
    <message>
        <source>Assign addresses to %1 cards</source>
        <translation>为 %1 台设备分配地址</translation>
    </message>
    <message>
        <source>The plan file could not be read: %1.</source>
        <translation>无法读取地址计划文件：%1。</translation>
    </message>
    <message>
        <source>The plan file is too large (%1 bytes) for a plan, which holds one row per card.</source>
        <translation>地址计划文件过大（%1 字节）；地址计划每台设备只占一行。</translation>
    </message>
    <message>
        <source>there is no header line; the first line names the columns</source>
        <translation>没有标题行；第一行应为各列的名称</translation>
    </message>
    <message>
        <source>the header has no column &quot;%1&quot;</source>
        <translation>标题行中没有“%1”列</translation>
    </message>
    <message>
        <source>a quoted field is not closed</source>
        <translation>引号括起的字段没有结束</translation>
    </message>
    <message>
        <source>the column &quot;%1&quot; is empty</source>
        <translation>“%1”列为空</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a MAC address (six hex pairs joined by &quot;-&quot; or &quot;:&quot;)</source>
        <translation>“%1”不是 MAC 地址（应为以“-”或“:”连接的六组两位十六进制数）</translation>
    </message>
    <message>
        <source>DHCP &quot;%1&quot; is neither &quot;yes&quot; nor &quot;no&quot;</source>
        <translation>DHCP 的值“%1”既不是“yes”也不是“no”</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; is not an IPv4 address</source>
        <translation>%1“%2”不是 IPv4 地址</translation>
    </message>
    <message>
        <source>the mask %1 is not a network mask (its one-bits must be one block from the left)</source>
        <translation>子网掩码 %1 无效（其中的 1 必须从左起连续）</translation>
    </message>
    <message>
        <source>%1 is the network&apos;s own or its broadcast address</source>
        <translation>%1 是网络地址或广播地址</translation>
    </message>
    <message>
        <source>the gateway %1 is not in the address&apos;s network</source>
        <translation>网关 %1 不在该地址所在的网络中</translation>
    </message>
    <message>
        <source>the gateway %1 is the card&apos;s own address</source>
        <translation>网关 %1 就是设备自己的地址</translation>
    </message>
    <message>
        <source>the MAC %1 is on line %2 as well</source>
        <translation>MAC %1 在第 %2 行也出现了</translation>
    </message>
    <message>
        <source>the address %1 is on line %2 as well</source>
        <translation>地址 %1 在第 %2 行也出现了</translation>
    </message>
    <message>
        <source>Line %1: %2.</source>
        <translation>第 %1 行：%2。</translation>
    </message>
    <message>
        <source>Type the first address of the range.</source>
        <translation>请输入地址范围的起始地址。</translation>
    </message>
    <message>
        <source>Type the last address of the range, or choose a count.</source>
        <translation>请输入地址范围的结束地址，或选择数量。</translation>
    </message>
    <message>
        <source>Type the mask.</source>
        <translation>请输入子网掩码。</translation>
    </message>
    <message>
        <source>Type the gateway.</source>
        <translation>请输入网关。</translation>
    </message>
    <message>
        <source>The cards are being sent their settings: check again when they are done.</source>
        <translation>正在向设备发送设置：完成后再重新检查。</translation>
    </message>
    <message>
        <source>Checking the addresses...</source>
        <translation>正在检查地址...</translation>
    </message>
    <message>
        <source>Nothing to send: no card needs new settings.</source>
        <translation>无需发送：没有设备需要新的设置。</translation>
    </message>
    <message>
        <source>%1 of %2 cards are to be sent new settings. Apply sends them.</source>
        <translation>%2 台设备中有 %1 台将收到新的设置。点击“应用”发送。</translation>
    </message>
    <message>
        <source>Nothing was sent: check again first.</source>
        <translation>未发送任何内容：请先重新检查。</translation>
    </message>
    <message>
        <source>Sending the settings; each card is followed until it answers with them.</source>
        <translation>正在发送设置；将持续跟踪每台设备，直到它以新设置应答。</translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation>已完成 %1 / %2</translation>
    </message>
    <message>
        <source>Cancelled: the cards not yet sent were sent nothing.</source>
        <translation>已取消：尚未发送的设备未收到任何内容。</translation>
    </message>
    <message>
        <source>Cancelled: nothing more is sent; the cards already sent are still followed.</source>
        <translation>已取消：不再发送；已发送的设备仍在跟踪中。</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>保存报告</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV 文件 (*.csv)</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The report could not be written to %1: %2</source>
        <translation>无法将报告写入 %1：%2</translation>
    </message>
    <message>
        <source>Report saved to %1.</source>
        <translation>报告已保存到 %1。</translation>
    </message>
    <message>
        <source>Closes when the cards already sent have answered or their time is up.</source>
        <translation>待已发送的设备应答或等待时间结束后关闭。</translation>
    </message>
    <message>
        <source>The settings have changed: Check again before applying.</source>
        <translation>设置已更改：应用前请重新检查。</translation>
    </message>
    <message>
        <source>By MAC</source>
        <translation>按 MAC</translation>
    </message>
    <message>
        <source>In the plan&apos;s order</source>
        <translation>按地址计划中的顺序</translation>
    </message>
    <message>
        <source>In the table&apos;s order</source>
        <translation>按列表中的顺序</translation>
    </message>
    <message>
        <source>%1 have these settings already.</source>
        <translation>%1 台设备已是这些设置。</translation>
    </message>
    <message>
        <source>%1 will not be sent: their status says why.</source>
        <translation>%1 台设备不会发送：原因见其状态。</translation>
    </message>
    <message>
        <source>Held by another device, so not handed out: %1.</source>
        <translation>已被其他设备占用，因此未分配：%1。</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>Done: each card&apos;s status says how it ended. Save report... keeps them in a file.</source>
        <translation>完成：每台设备的状态说明了其结果。“保存报告...”可将其保存到文件。</translation>
    </message>
</context>
<context>
    <name>AssignPreviewModel</name>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>DHCP (%1)</source>
        <translation>DHCP（%1）</translation>
    </message>
    <message>
        <source>To send: address free</source>
        <translation>待发送：地址空闲</translation>
    </message>
    <message>
        <source>To send: only the listed cards checked</source>
        <translation>待发送：仅检查了列表中的设备</translation>
    </message>
    <message>
        <source>%1, mask %2, gateway %3</source>
        <translation>%1，子网掩码 %2，网关 %3</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>MAC address</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>Current address</source>
        <translation>当前地址</translation>
    </message>
    <message>
        <source>Assigned address</source>
        <translation>分配的地址</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
</context>
<context>
    <name>BulkAssignment</name>
    <message>
        <source>%1 is held by the card %2</source>
        <translation>%1 已被设备 %2 占用</translation>
    </message>
    <message>
        <source>%1 is held by the host %2, which answered the ARP probe</source>
        <translation>%1 已被主机 %2 占用（它应答了 ARP 探测）</translation>
    </message>
    <message>
        <source>no card with this MAC is listed</source>
        <translation>列表中没有此 MAC 的设备</translation>
    </message>
    <message>
        <source>%1 is an address of this PC</source>
        <translation>%1 是本机的地址</translation>
    </message>
    <message>
        <source>the UDP search had not settled: a card holding %1 may not be listed yet</source>
        <translation>UDP 搜索尚未完成：占用 %1 的设备可能还未列出</translation>
    </message>
    <message>
        <source>no raw search runs to ask the wire: only the listed cards were checked</source>
        <translation>未运行原始以太网搜索，无法在线路上探测：只检查了已列出的设备</translation>
    </message>
    <message>
        <source>the ARP probe for %1 had no answer in time</source>
        <translation>%1 的 ARP 探测未及时得到结果</translation>
    </message>
    <message>
        <source>no adapter was open to send the ARP probe for %1 on</source>
        <translation>没有已打开的网卡可发送 %1 的 ARP 探测</translation>
    </message>
    <message>
        <source>the card answers with DHCP, at %1</source>
        <translation>设备以 DHCP 方式应答，地址 %1</translation>
    </message>
    <message>
        <source>the card answers at %1</source>
        <translation>设备在 %1 应答</translation>
    </message>
    <message>
        <source>no worker reported sending the command</source>
        <translation>没有搜索线程报告已发送该命令</translation>
    </message>
    <message>
        <source>the card answers, but without the change</source>
        <translation>设备有应答，但未采用新设置</translation>
    </message>
    <message>
        <source>the card was not heard after the command</source>
        <translation>命令发出后未再收到设备的应答</translation>
    </message>
    <message>
        <source>the card is no longer listed</source>
        <translation>设备已不在列表中</translation>
    </message>
    <message>
        <source>%1 is its network&apos;s own or broadcast address</source>
        <translation>%1 是其网络的网络地址或广播地址</translation>
    </message>
    <message>
        <source>cancelled before it was sent</source>
        <translation>发送前已取消</translation>
    </message>
    <message>
        <source>%1 confirmed, %2 no answer, %3 unchanged, %4 skipped</source>
        <translation>%1 台已确认，%2 台无应答，%3 台无需更改，%4 台已跳过</translation>
    </message>
    <message>
        <source>To send</source>
        <translation>待发送</translation>
    </message>
    <message>
        <source>Queued</source>
        <translation>排队中</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>已发送</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>No answer</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>Conflict</source>
        <translation>地址冲突</translation>
    </message>
    <message>
        <source>Unchanged</source>
        <translation>无需更改</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>未找到</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>已拒绝</translation>
    </message>
    <message>
        <source>Unchecked</source>
        <translation>未能检查</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>No card to assign an address to.</source>
        <translation>没有需要分配地址的设备。</translation>
    </message>
    <message>
        <source>The plan has %1 malformed row(s); nothing is sent while any row is malformed.</source>
        <translation>计划中有 %1 行格式错误；只要有错误行，就不会发送任何命令。</translation>
    </message>
    <message>
        <source>The mask is not a network mask: its one-bits must be one block from the left.</source>
        <translation>掩码不是有效的子网掩码：其中的 1 必须从左起连续。</translation>
    </message>
    <message>
        <source>The range holds no address: its last address lies before its first.</source>
        <translation>范围内没有地址：结束地址在起始地址之前。</translation>
    </message>
    <message>
        <source>The range does not lie within one network under the mask.</source>
        <translation>在该掩码下，范围不在同一个网络内。</translation>
    </message>
    <message>
        <source>The gateway is not a host of the range&apos;s network.</source>
        <translation>网关不是该范围所在网络中的主机地址。</translation>
    </message>
    <message>
        <source>The range has too few free addresses: %1 more needed.</source>
        <translation>范围内的空闲地址不足：还缺 %1 个。</translation>
    </message>
</context>
<context>
    <name>CardValues</name>
    <message>
        <source>invalid serial number: it is empty; expected 1 to %1 printable Latin-1 characters</source>
        <translation>序列号无效：不能为空，应为 1 到 %1 个可打印的 Latin-1 字符</translation>
    </message>
    <message>
        <source>invalid serial number: expected 1 to %1 printable Latin-1 characters; the card cannot store the others</source>
        <translation>序列号无效：应为 1 到 %1 个可打印的 Latin-1 字符，设备无法保存其他字符</translation>
    </message>
    <message>
        <source>invalid serial number: the card keeps at most %1 characters</source>
        <translation>序列号无效：该设备最多保存 %1 个字符</translation>
    </message>
    <message>
        <source>invalid new MAC: expected six hex pairs, e.g. 02-4e-4b-00-00-01</source>
        <translation>新 MAC 无效：应为六组两位十六进制数，例如 02-4e-4b-00-00-01</translation>
    </message>
    <message>
        <source>new MAC %1 is not a card&apos;s address: it must be unicast and not all zero</source>
        <translation>新 MAC %1 不能作为设备地址：必须是单播地址且不能全为零</translation>
    </message>
    <message>
        <source>new MAC %1 is the card&apos;s MAC already</source>
        <translation>新 MAC %1 已是该设备的 MAC</translation>
    </message>
    <message>
        <source>invalid cloud platform serial number: it is empty</source>
        <translation>云平台序列号无效：不能为空</translation>
    </message>
    <message>
        <source>invalid cloud platform serial number: the card keeps at most %1 bytes of it as UTF-8</source>
        <translation>云平台序列号无效：该设备最多保存其 UTF-8 编码的 %1 个字节</translation>
    </message>
</context>
<context>
    <name>ChangeLogDialog</name>
    <message>
        <source>Change log</source>
        <translation>变更记录</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Filter by serial number, MAC or IP</source>
        <translation>按序列号、MAC 或 IP 筛选</translation>
    </message>
    <message>
        <source>This system names no folder for the change log: nothing is on record.</source>
        <translation>本系统没有为变更记录指定文件夹：没有任何记录。</translation>
    </message>
    <message>
        <source>Reading the change log...</source>
        <translation>正在读取变更记录...</translation>
    </message>
    <message>
        <source>No change is on record yet (%1).</source>
        <translation>尚无变更记录（%1）。</translation>
    </message>
    <message>
        <source>%1 changes on record in %2.</source>
        <translation>%2 中共有 %1 条变更记录。</translation>
    </message>
    <message>
        <source>%1 of %2 changes shown.</source>
        <translation>显示 %2 条变更记录中的 %1 条。</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The folder %1 could not be opened: no file manager could be started.</source>
        <translation>无法打开文件夹 %1：无法启动文件管理器。</translation>
    </message>
</context>
<context>
    <name>ChangeLogModel</name>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>%1/%2 via %3</source>
        <translation>%1/%2，网关 %3</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>已修改</translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation>网络设置</translation>
    </message>
    <message>
        <source>Factory reset</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>MAC address</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>Cloud serial number</source>
        <translation>云平台序列号</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>无应答</translation>
    </message>
    <message>
        <source>conflict</source>
        <translation>冲突</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>已拒绝</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>What</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Before → after</source>
        <translation>修改前 → 修改后</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
</context>
<context>
    <name>Dlg_NetworkSegmentSet</name>
    <message>
        <source>Search Set</source>
        <translation>搜索设置</translation>
    </message>
    <message>
        <source>IP Segment:</source>
        <translation>IP网段：</translation>
    </message>
    <message>
        <source>Begin IP</source>
        <translation>起始IP</translation>
    </message>
    <message>
        <source>End IP</source>
        <translation>结束IP</translation>
    </message>
    <message>
        <source>add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>clear</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The search ranges could not be saved to %1.</source>
        <translation>无法将搜索范围保存到 %1。</translation>
    </message>
    <message>
        <source>the begin address is not an IPv4 address</source>
        <translation>起始地址不是有效的IPv4地址</translation>
    </message>
    <message>
        <source>the end address is not an IPv4 address</source>
        <translation>结束地址不是有效的IPv4地址</translation>
    </message>
    <message>
        <source>the end address must differ from the begin address in its last number only</source>
        <translation>结束地址与起始地址只能在最后一段数字上不同</translation>
    </message>
    <message>
        <source>the begin address comes after the end address</source>
        <translation>起始地址大于结束地址</translation>
    </message>
    <message>
        <source>Row %1: %2.</source>
        <translation>第%1行：%2。</translation>
    </message>
</context>
<context>
    <name>FactortSet</name>
    <message>
        <source>Log In</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>UserName:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Incorrect username or password!</source>
        <translation>错误的用户名或密码！</translation>
    </message>
</context>
<context>
    <name>FactoryDefaultSet</name>
    <message>
        <source>Factory Setting</source>
        <translation>出厂设置</translation>
    </message>
    <message>
        <source>Current Ip</source>
        <translation>当前IP</translation>
    </message>
    <message>
        <source>Current Mac</source>
        <translation>当前MAC</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>恢复默认设置</translation>
    </message>
    <message>
        <source>Restore Factory Settings</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>Verify Password:</source>
        <translation>验证密码：</translation>
    </message>
    <message>
        <source>Modify Netkite Password</source>
        <translation>修改Netkite密码</translation>
    </message>
    <message>
        <source>Alter Password</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>Initial Password:</source>
        <translation>原密码：</translation>
    </message>
    <message>
        <source>New Password:</source>
        <translation>新密码：</translation>
    </message>
    <message>
        <source>Confirm Password:</source>
        <translation>确认密码：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Password verify not right!</source>
        <translation>密码验证错误！</translation>
    </message>
    <message>
        <source>Original password not right!</source>
        <translation>原密码错误！</translation>
    </message>
    <message>
        <source>Twice password not matching!</source>
        <translation>两次输入的密码不一致！</translation>
    </message>
    <message>
        <source>New password settings successful!</source>
        <translation>新密码设置成功！</translation>
    </message>
</context>
<context>
    <name>IPSearch_Thread</name>
    <message>
        <source>no adapter</source>
        <translation> 未检测到网卡</translation>
    </message>
</context>
<context>
    <name>LanguageDialog</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
</context>
<context>
    <name>NetWorkSet</name>
    <message>
        <source>Configure Network</source>
        <translation>网络配置</translation>
    </message>
    <message>
        <source>Use dynamic distribution of IP address</source>
        <translation>自动获得IP地址</translation>
    </message>
    <message>
        <source>Use the following fixed IP address</source>
        <translation>使用下面的固定IP地址</translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation>IP地址：</translation>
    </message>
    <message>
        <source>Subnet Mask:</source>
        <translation>子网掩码：</translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation>默认网关：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>%1 is not a valid project,Please specify the numerical values a ranged from 1 to 223!</source>
        <translation>%1 不是有效值，请输入1到223之间的数值！</translation>
    </message>
    <message>
        <source>Begining with 127 address is invalid,because they keep for the loopback address. Please specify the numerical values a ranged from 1 to 223!</source>
        <translation>以127开头的地址无效，因为它们保留用作环回地址。请输入1到223之间的数值！</translation>
    </message>
    <message>
        <source>%1 is not a valid project,Please specify the numerical values a ranged from 1 to 255!</source>
        <translation>%1 不是有效值，请输入1到255之间的数值！</translation>
    </message>
    <message>
        <source>%1 is not a valid project,Please specify the numerical values a ranged from 0 to 255!</source>
        <translation>%1 不是有效值，请输入0到255之间的数值！</translation>
    </message>
    <message>
        <source>Input one IP address at least!</source>
        <translation>请至少输入一个IP地址！</translation>
    </message>
    <message>
        <source>Input lost subnet mask!</source>
        <translation>请输入子网掩码！</translation>
    </message>
    <message>
        <source>You entered an invalid subnet mask. The subnet mask must be adjacent. Please enter a valid subnet mask</source>
        <translation>您输入的子网掩码无效，子网掩码必须是连续的。请输入有效的子网掩码</translation>
    </message>
    <message>
        <source>IP address and gateway is not in the same network!</source>
        <translation>IP地址与网关不在同一网段！</translation>
    </message>
</context>
<context>
    <name>ProjectSetDialog</name>
    <message>
        <source>Factory Setting</source>
        <translation>出厂设置</translation>
    </message>
    <message>
        <source>Current Ip</source>
        <translation>当前IP</translation>
    </message>
    <message>
        <source>Current Mac</source>
        <translation>当前MAC</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>MAC address</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>Recovery factory set</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>Cloud platform serial number (for SNMP card)</source>
        <translation>云平台序列号（适用于SNMP卡）</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Serial number cannot be empty!</source>
        <translation type="vanished">序列号不能为空！</translation>
    </message>
    <message>
        <source>MAC set is incorrect, please fill in all six groups of two hexadecimal digits!</source>
        <translation>MAC地址设置有误，请完整填写六组两位十六进制数！</translation>
    </message>
    <message>
        <source>Cloud platform serial number cannot be empty!</source>
        <translation type="vanished">云平台序列号不能为空！</translation>
    </message>
    <message>
        <source>Set failed!</source>
        <translation>设置失败！</translation>
    </message>
</context>
<context>
    <name>SearchHints</name>
    <message>
        <source>The search ranges reach none of this PC&apos;s networks, so the UDP search finds no card there.</source>
        <translation>搜索范围未覆盖本机的任何网络，UDP 搜索无法在这些网络中找到设备。</translation>
    </message>
    <message>
        <source>Add %1 to the search ranges</source>
        <translation>将 %1 加入搜索范围</translation>
    </message>
    <message>
        <source>Allow Netkite in Windows Defender Firewall.</source>
        <translation>请在 Windows Defender 防火墙中允许 Netkite。</translation>
    </message>
    <message>
        <source>Allow UDP from port %1 in the firewall (e.g. nftables or ufw).</source>
        <translation>请在防火墙（如 nftables 或 ufw）中放行来自端口 %1 的 UDP。</translation>
    </message>
    <message>
        <source>Answers on the wire but not over UDP: a firewall on this PC may block UDP port %1.</source>
        <translation>该设备在原始以太网上有应答，但没有 UDP 应答：本机的防火墙可能阻止了 UDP 端口 %1。</translation>
    </message>
    <message>
        <source>%1 cards answer on the wire but not over UDP: a firewall on this PC may block UDP port %2.</source>
        <translation>%1 台设备在原始以太网上有应答，但没有 UDP 应答：本机的防火墙可能阻止了 UDP 端口 %2。</translation>
    </message>
</context>
<context>
    <name>Search_DeviceInfoTable</name>
    <message>
        <source>Serial Number</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>Hardware Version</source>
        <translation>硬件版本</translation>
    </message>
    <message>
        <source>Soft Version</source>
        <translation>软件版本</translation>
    </message>
    <message>
        <source>Configure NetWork</source>
        <translation>网络配置</translation>
    </message>
    <message>
        <source>Factory Reset</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>WEB browsing</source>
        <translation>网页浏览</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The card&apos;s web page %1 could not be opened: no web browser could be started. Copy the address into a browser.</source>
        <translation>无法打开设备的网页 %1：无法启动网页浏览器。请将该地址复制到浏览器中打开。</translation>
    </message>
    <message>
        <source>Seen via</source>
        <translation>发现途径</translation>
    </message>
    <message>
        <source>Filter by serial number, MAC or IP</source>
        <translation>按序列号、MAC 或 IP 筛选</translation>
    </message>
    <message>
        <source>This card has no IP address, so its web page cannot be opened.</source>
        <translation>该设备没有 IP 地址，无法打开其网页。</translation>
    </message>
    <message>
        <source>The address %1 is outside every network of this PC, so the card&apos;s web page cannot be opened from here.</source>
        <translation>地址 %1 不在本机任何网络内，无法从本机打开该设备的网页。</translation>
    </message>
    <message>
        <source>&quot;Configure NetWork&quot; can move it into the network of adapter %1, for example to %2, which no card or host is known to hold; it is checked on the wire before it is used.</source>
        <translation>可用“网络配置”将其移入网卡 %1 所在的网络，例如改为 %2：目前没有已知的设备或主机占用该地址；使用前会在线路上再检查一次。</translation>
    </message>
    <message>
        <source>&quot;Configure NetWork&quot; can move it into the PC&apos;s network.</source>
        <translation>可用“网络配置”将其移入本机所在的网络。</translation>
    </message>
    <message>
        <source>last seen %1</source>
        <translation>最后出现于 %1</translation>
    </message>
    <message>
        <source>At %1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1 of %2 shown</source>
        <translation>显示 %1 / 共 %2</translation>
    </message>
    <message>
        <source>Copy IP address</source>
        <translation>复制 IP 地址</translation>
    </message>
    <message>
        <source>Copy MAC address</source>
        <translation>复制 MAC 地址</translation>
    </message>
    <message>
        <source>Also used by %1.</source>
        <translation>该地址也被 %1 使用。</translation>
    </message>
    <message>
        <source>Another device answers with this MAC behind another adapter; commands go only to the adapter in Seen via.</source>
        <translation>另一台设备在另一块网卡后以相同的 MAC 应答；命令只发往“发现途径”中的网卡。</translation>
    </message>
    <message>
        <source>Two devices answer with this MAC behind %1, taking turns: a command on raw Ethernet reaches both.</source>
        <translation>网卡 %1 后有两台设备以此 MAC 轮流应答：经原始以太网发送的命令会同时到达两者。</translation>
    </message>
    <message>
        <source>A host answers ARP for this address too: %1.</source>
        <translation>另有主机也应答此地址的 ARP：%1。</translation>
    </message>
    <message>
        <source>Assign addresses...</source>
        <translation>分配地址...</translation>
    </message>
    <message>
        <source>Network settings for the %1 selected cards</source>
        <translation>为选中的 %1 台设备设置网络</translation>
    </message>
</context>
<context>
    <name>Search_Mframe</name>
    <message>
        <source>Netkite</source>
        <translation>Netkite</translation>
    </message>
    <message>
        <source>Search Set</source>
        <translation>搜索设置</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>search end</source>
        <translation>搜索结束</translation>
    </message>
    <message>
        <source>&lt;font color = #1296f3&gt;%1&lt;/font&gt; device found</source>
        <translation>搜索到&lt;font color=#1296f3&gt;%1&lt;/font&gt;个设备</translation>
    </message>
    <message>
        <source>&lt;font color = #1296f3&gt;%1&lt;/font&gt; devices found</source>
        <translation>搜索到&lt;font color=#1296f3&gt;%1&lt;/font&gt;个设备</translation>
    </message>
    <message>
        <source>Cards outside the search ranges cannot be found: the search on raw Ethernet needs the right to capture on the network adapters. Start Netkite as administrator, or grant the right once with: sudo setcap cap_net_raw,cap_net_admin+ep %1</source>
        <translation>搜索范围以外的设备无法被找到：原始以太网搜索需要在网卡上抓包的权限。请以管理员身份启动 Netkite，或用以下命令授予一次权限：sudo setcap cap_net_raw,cap_net_admin+ep %1</translation>
    </message>
    <message>
        <source>&lt;font color = #1296f3&gt;%1&lt;/font&gt; of %2 devices found</source>
        <translation>搜索到%2个设备，显示&lt;font color=#1296f3&gt;%1&lt;/font&gt;个</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>导出...</translation>
    </message>
    <message>
        <source>Adapters for the raw search</source>
        <translation>原始以太网搜索使用的网卡</translation>
    </message>
    <message>
        <source>No adapter found</source>
        <translation>未找到网卡</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The choice of adapters applies until Netkite closes: it could not be saved in %1.</source>
        <translation>网卡选择无法保存到 %1，仅在 Netkite 关闭前有效。</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV 文件 (*.csv)</translation>
    </message>
    <message>
        <source>The list could not be written to %1: %2</source>
        <translation>列表无法写入 %1：%2</translation>
    </message>
    <message>
        <source>%1 cards exported to %2</source>
        <translation>已将 %1 台设备导出到 %2</translation>
    </message>
    <message>
        <source>Nothing was sent to %1.</source>
        <translation>未向 %1 发送任何内容。</translation>
    </message>
    <message>
        <source>Checking whether %1 is free...</source>
        <translation>正在检查 %1 是否空闲...</translation>
    </message>
    <message>
        <source>Another device already uses %1 (MAC %2). Give %3 the same address anyway?</source>
        <translation>另一台设备已在使用 %1（MAC %2）。仍要将同一地址设置给 %3 吗？</translation>
    </message>
    <message>
        <source>New settings sent to %1; waiting for it to answer with them...</source>
        <translation>新设置已发送到 %1，正在等待其以新设置应答...</translation>
    </message>
    <message>
        <source>%1 now answers at %2, obtained by DHCP.</source>
        <translation>%1 现在在 %2 应答（由 DHCP 获得）。</translation>
    </message>
    <message>
        <source>%1 now answers at %2.</source>
        <translation>%1 现在在 %2 应答。</translation>
    </message>
    <message>
        <source>%1 has not answered with its new settings within %2 s; the raw search still sees it.</source>
        <translation>%1 在 %2 秒内未以新设置应答；原始以太网搜索仍能看到它。</translation>
    </message>
    <message>
        <source>%1 has not answered with its new settings within %2 s, and the raw search does not see it either.</source>
        <translation>%1 在 %2 秒内未以新设置应答，原始以太网搜索也看不到它。</translation>
    </message>
    <message>
        <source>Cards outside the search ranges cannot be found: the search on raw Ethernet needs a packet-capture driver for Windows that provides packet.dll. Install one, then start Netkite as administrator.</source>
        <translation>搜索范围以外的设备无法被找到：原始以太网搜索需要一个提供 packet.dll 的 Windows 抓包驱动。请先安装，再以管理员身份启动 Netkite。</translation>
    </message>
    <message>
        <source>Nothing was sent to %1: %2</source>
        <translation>未向 %1 发送任何内容：%2</translation>
    </message>
    <message>
        <source>the probe on raw Ethernet, which had no adapter open</source>
        <translation>原始以太网上的探测（当时没有打开的网卡）</translation>
    </message>
    <message>
        <source>the probe on raw Ethernet within %1 s</source>
        <translation>原始以太网上的探测（%1 秒内）</translation>
    </message>
    <message>
        <source>the UDP search, which had not yet listed every card</source>
        <translation>UDP 搜索（当时尚未列出全部设备）</translation>
    </message>
    <message>
        <source>The address check for %1 got no answer from %2, so another device may already use the address. Send the new settings to %3 anyway?</source>
        <translation>%1 的地址检查没有得到%2的回应，可能已有其他设备在使用该地址。仍要把新设置发送给 %3 吗？</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>%1 is an address of this PC. Nothing was sent to %2: give it an address that no other device uses.</source>
        <translation>%1 是本机自己的地址。未向 %2 发送任何内容：请给它一个没有其他设备使用的地址。</translation>
    </message>
    <message>
        <source>%1 is the address of the network itself under the mask %2, which no device can take. Nothing was sent to %3.</source>
        <translation>在子网掩码 %2 下，%1 是网络本身的地址，任何设备都不能使用。未向 %3 发送任何内容。</translation>
    </message>
    <message>
        <source>%1 is the broadcast address of its network under the mask %2, which no device can take. Nothing was sent to %3.</source>
        <translation>在子网掩码 %2 下，%1 是其网络的广播地址，任何设备都不能使用。未向 %3 发送任何内容。</translation>
    </message>
    <message>
        <source>%1 answered after the restore.</source>
        <translation>%1 在恢复出厂设置后已应答。</translation>
    </message>
    <message>
        <source>%1 has not answered within %2 s after the restore.</source>
        <translation>%1 在恢复出厂设置后 %2 秒内未应答。</translation>
    </message>
    <message>
        <source>%1 now reports serial number %2.</source>
        <translation>%1 现在报告序列号 %2。</translation>
    </message>
    <message>
        <source>%1 has not reported serial number %2 within %3 s.</source>
        <translation>%1 在 %3 秒内未报告序列号 %2。</translation>
    </message>
    <message>
        <source>%1 now answers as %2.</source>
        <translation>%1 现在以 %2 应答。</translation>
    </message>
    <message>
        <source>No card has answered as %2 within %3 s after the MAC of %1 was changed.</source>
        <translation>修改 %1 的 MAC 后 %3 秒内，没有设备以 %2 应答。</translation>
    </message>
    <message>
        <source>Import plan...</source>
        <translation>导入地址计划...</translation>
    </message>
    <message>
        <source>Change log...</source>
        <translation>变更记录...</translation>
    </message>
    <message>
        <source>Import plan</source>
        <translation>导入地址计划</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV 文件 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>The cards of the assignment under way are still being sent their settings.</source>
        <translation>正在进行的地址分配仍在向设备发送设置。</translation>
    </message>
    <message>
        <source>Two devices answer with MAC %1 behind %2, and a command on raw Ethernet reaches both. Send it anyway?</source>
        <translation>网卡 %2 后有两台设备以 MAC %1 应答，经原始以太网发送的命令会同时到达两者。仍要发送吗？</translation>
    </message>
    <message>
        <source>Addresses assigned: %1</source>
        <translation>地址已分配：%1</translation>
    </message>
</context>
<context>
    <name>TipBox</name>
    <message>
        <source>Send anyway</source>
        <translation>仍然发送</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Two devices answer with MAC %1 behind %2, and a command on raw Ethernet reaches both. Send it anyway?</source>
        <translation type="vanished">网卡 %2 后有两台设备以 MAC %1 应答，经原始以太网发送的命令会同时到达两者。仍要发送吗？</translation>
    </message>
</context>
</TS>
