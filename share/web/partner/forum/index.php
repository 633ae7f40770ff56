<!DOCTYPE html>
<html>
<head>
<meta charset="windows-1252">
<title>QORSA Forums (sample)</title>
<style>
body { font-family: Tahoma, Arial, sans-serif; background: #2b3a55; color: #e8ecf4; margin: 0; }
.box { margin: 16px auto; max-width: 560px; padding: 8px 20px; }
h1 { font-size: 18px; margin-top: 0; }
h2 { font-size: 14px; margin-bottom: 4px; }
p, li { font-size: 12px; line-height: 1.5; }
a { color: #9fc3ff; }
</style>
</head>
<body>
<div class="box">
<h1>QORSA Forums</h1>
<p>The sample partner site has no forum of its own: on the community site this page lists the
boards where drivers arrange leagues, report races and help each other.</p>
<p><a href="viewtopic.php?t=320">Help guide</a> &middot; <a href="dload.php">Download section</a></p>
</div>
</body>
</html>
