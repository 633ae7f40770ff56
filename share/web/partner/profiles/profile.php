<!DOCTYPE html>
<html>
<head>
<meta charset="windows-1252">
<title>Driver page (sample)</title>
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
<h1>Driver page</h1>
<p>Driver pages live on the community site; the sample partner site has none.</p>
</div>
</body>
</html>
